/*
 * Turns a location string into a stack entry and tells listeners when the top entry changes. Each
 * navigation passes through resolve, which follows redirects until the location settles, then lets
 * match split it into path segments and compare them with the route table. go and push differ only
 * in whether the stack is cleared first, and the named variants build their location with
 * locationOf before calling them. pop and refresh run the redirect again on the top entry through
 * reresolveTop. Entries point into the route table, so they must not outlive the router.
 */
#include "platform/router.hpp"

#include <algorithm>
#include <set>

#include "platform/errors.hpp"

namespace ksv {

namespace {

// Runs of slashes and a trailing slash produce no segment, so "//a/b/" and "/a/b" both give "a"
// and "b". The results are views into the argument, which must stay alive while they are used.
std::vector<std::string_view> routerPathSegments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        out.push_back(path.substr(i, end - i));
        i = end;
    }
    return out;
}

int routerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of one segment or query part; a broken escape stays as written.
std::string routerDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text: "%41" becomes "A", while "%4" is copied unchanged.
        // Decoded output is not scanned again, so "%2541" yields "%41".
        if (c == '%' && i + 2 < text.size()) {
            int hi = routerHexValue(text[i + 1]), lo = routerHexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

std::map<std::string, std::string> routerQuery(std::string_view q) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i <= q.size() && !q.empty()) {
        std::size_t end = q.find('&', i);
        if (end == std::string_view::npos) end = q.size();
        std::string_view part = q.substr(i, end - i);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            // Splitting comes before decoding, so an escaped "&" or "=" stays part of its value.
            // "a&b=x=y" gives an empty "a" and "x=y" for "b"; a repeated key keeps its last value.
            if (eq == std::string_view::npos) out[routerDecode(part, true)] = "";
            else out[routerDecode(part.substr(0, eq), true)] = routerDecode(part.substr(eq + 1), true);
        }
        if (end == q.size()) break;
        i = end + 1;
    }
    return out;
}

}  // namespace

Router::Router(std::vector<RouteDef> routes, Redirect redirect, int redirectLimit)
    : routes_(std::move(routes)), redirect_(std::move(redirect)), redirectLimit_(redirectLimit) {}

std::optional<RouteLocation> Router::match(std::string_view location) const {
    std::string_view path = location;
    std::string_view query;
    // The fragment is cut first, so a "?" inside it does not start a query: "/a#x?y" has the path
    // "/a" and no query.
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    if (auto q = path.find('?'); q != std::string_view::npos) {
        query = path.substr(q + 1);
        path = path.substr(0, q);
    }
    const auto segments = routerPathSegments(path);
    // The first route that fits wins, so a literal pattern must stand before a parameter pattern
    // of the same length that would also accept it.
    for (const RouteDef& route : routes_) {
        const auto pattern = routerPathSegments(route.pattern);
        if (pattern.size() != segments.size()) continue;
        std::map<std::string, std::string> params;
        bool ok = true;
        for (std::size_t i = 0; i < pattern.size() && ok; ++i) {
            // A parameter is decoded only after the path was split, so "%2F" in a segment becomes
            // a slash within the value. Literal segments are compared as written, without
            // decoding.
            if (!pattern[i].empty() && pattern[i][0] == ':') params[std::string(pattern[i].substr(1))] = routerDecode(segments[i], false);
            else ok = pattern[i] == segments[i];
        }
        if (!ok) continue;
        RouteLocation found;
        found.location = std::string(location);
        found.path = std::string(path);
        found.route = &route;
        found.params = std::move(params);
        found.query = routerQuery(query);
        return found;
    }
    return std::nullopt;
}

RouteLocation Router::resolve(const std::string& requested, std::any extra) {
    std::string location = requested;
    std::set<std::string> seen{location};
    RouteLocation out;
    for (int redirects = 0;; ++redirects) {
        std::optional<std::string> next = redirect_ ? redirect_(location) : std::nullopt;
        if (!next || *next == location) break;
        // With a limit of 5, five redirects are followed and a sixth ends in the error. This test
        // precedes the loop test, so a loop longer than the limit is reported as too many
        // redirects.
        if (redirects + 1 > redirectLimit_) {
            out.location = requested;
            out.error = "Too many redirects (more than " + std::to_string(redirectLimit_) + ") from " + requested;
            out.serial = nextSerial_++;
            return out;
        }
        if (!seen.insert(*next).second) {
            // The error entry keeps the requested location, so a later refresh starts again from
            // there and not from some point within the chain.
            out.location = requested;
            out.error = "Redirect loop detected: " + requested + " returns to " + *next;
            out.serial = nextSerial_++;
            return out;
        }
        location = *next;
    }
    if (auto m = match(location)) out = std::move(*m);
    else {
        out.location = location;
        std::string_view path = location;
        // npos is the largest size value, so min picks whichever mark exists and comes first, and
        // with neither the whole location is kept.
        path = path.substr(0, std::min(path.find('?'), path.find('#')));
        out.path = std::string(path);
    }
    out.extra = std::move(extra);
    out.serial = nextSerial_++;
    return out;
}

void Router::announce() { changes_.add(stack_.back()); }

std::vector<std::size_t> Router::stackSerials() const {
    std::vector<std::size_t> serials;
    serials.reserve(stack_.size());
    for (const auto& entry : stack_) serials.push_back(entry.serial);
    return serials;
}

void Router::start(const std::string& location, std::any extra) { go(location, std::move(extra)); }

void Router::go(const std::string& location, std::any extra) {
    // Resolved before the stack is cleared, because the location may be a reference into the
    // current top entry.
    RouteLocation next = resolve(location, std::move(extra));
    stack_.clear();
    stack_.push_back(std::move(next));
    announce();
}

void Router::push(const std::string& location, std::any extra) {
    stack_.push_back(resolve(location, std::move(extra)));
    announce();
}

void Router::goNamed(std::string_view name, const std::map<std::string, std::string>& params, std::any extra) {
    go(locationOf(name, params), std::move(extra));
}

void Router::pushNamed(std::string_view name, const std::map<std::string, std::string>& params, std::any extra) {
    push(locationOf(name, params), std::move(extra));
}

void Router::pop() {
    if (!canPop()) return;
    stack_.pop_back();
    // The uncovered entry may have been redirected elsewhere in the meantime. reresolveTop
    // announces a replacement itself, so announcing here too would tell listeners twice about one
    // pop.
    if (!reresolveTop()) announce();
}

void Router::refresh() { reresolveTop(); }

bool Router::reresolveTop() {
    if (stack_.empty()) return false;
    RouteLocation& top = stack_.back();
    std::optional<std::string> next = redirect_ ? redirect_(top.location) : std::nullopt;
    // An entry with an error is resolved again even when no redirect applies now. The reference to
    // the top entry is held across the redirect calls, so a redirect function must not change the
    // stack.
    if ((!next || *next == top.location) && top.error.empty()) return false;
    // A redirect now applies (or an earlier one no longer fails): the top entry is replaced, as
    // a navigation to it would have been.
    std::any extra = top.extra;
    top = resolve(top.location, std::move(extra));
    announce();
    return true;
}

std::string Router::locationOf(std::string_view name, const std::map<std::string, std::string>& params) const {
    // Unnamed routes are skipped, so an empty name finds no route instead of the first unnamed
    // one.
    auto it = std::find_if(routes_.begin(), routes_.end(), [&](const RouteDef& r) { return !r.name.empty() && r.name == name; });
    if (it == routes_.end()) throw ArgumentError("No route is named " + std::string(name));
    std::string out;
    for (std::string_view seg : routerPathSegments(it->pattern)) {
        out += '/';
        if (!seg.empty() && seg[0] == ':') {
            auto p = params.find(std::string(seg.substr(1)));
            if (p == params.end()) throw ArgumentError("Route " + std::string(name) + " needs the parameter " + std::string(seg.substr(1)));
            out += p->second;
        } else {
            out += seg;
        }
    }
    // The pattern "/" has no segments and leaves the text empty, hence the explicit root.
    return out.empty() ? "/" : out;
}

// The reference points into the stack and is good only until the next navigation.
const RouteLocation& Router::current() const {
    if (stack_.empty()) throw StateError("The router has not started");
    return stack_.back();
}

}  // namespace ksv
