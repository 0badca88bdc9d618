// Navigation between named pages by location ("/task/abc/edit?x=1"). The router keeps a stack of
// locations, matches each against its table of path patterns (":name" segments are parameters),
// and lets a redirect function move a location elsewhere before it is shown. The redirect runs
// for every navigation and again whenever the owner calls refresh(); chains of redirects are
// capped so that two rules that send each other back and forth end in an error page instead of
// a hang. The router knows nothing of what the pages show: listeners render the top location.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.hpp"

namespace ksv {

struct RouteDef {
    std::string pattern;  // "/task/:taskPk/edit"
    std::string name;     // empty for a route reached by path only
};

// One shown location: the route it matched (none for a location no route matches) with its
// parameters, or the error that stopped the navigation.
struct RouteLocation {
    std::string location;  // as navigated to, after redirects
    std::string path;      // without query and fragment
    const RouteDef* route = nullptr;
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> query;
    std::any extra;     // what the caller passed along, untouched
    std::string error;  // a redirect loop or too many redirects; route is then none
    std::size_t serial = 0;  // distinct for every navigation, so a page can tell a new visit
};

class Router {
public:
    // The new location, or none to stay.
    using Redirect = std::function<std::optional<std::string>(std::string_view location)>;

    Router(std::vector<RouteDef> routes, Redirect redirect, int redirectLimit = 5);
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Shows the first location; until then the stack is empty.
    void start(const std::string& location, std::any extra = {});
    // Replaces the whole stack with one location.
    void go(const std::string& location, std::any extra = {});
    // Puts a location on top of the stack.
    void push(const std::string& location, std::any extra = {});
    void goNamed(std::string_view name, const std::map<std::string, std::string>& params = {}, std::any extra = {});
    void pushNamed(std::string_view name, const std::map<std::string, std::string>& params = {}, std::any extra = {});
    bool canPop() const { return stack_.size() > 1; }
    void pop();
    // Runs the redirect again on the top location (the refresh source changed).
    void refresh();

    // The location of a named route with its parameters filled in. ArgumentError for an unknown
    // name or a missing parameter.
    std::string locationOf(std::string_view name, const std::map<std::string, std::string>& params = {}) const;
    // The route a path matches, with its parameters; none when no route matches.
    std::optional<RouteLocation> match(std::string_view location) const;

    // The top of the stack; StateError before start().
    const RouteLocation& current() const;
    std::size_t depth() const { return stack_.size(); }
    // The serials of the locations on the stack, bottom first: what a renderer that keeps one
    // page per location may keep.
    std::vector<std::size_t> stackSerials() const;
    const std::vector<RouteDef>& routes() const { return routes_; }

    // Told after every change of the top location.
    Stream<RouteLocation> changes() const { return changes_.stream(); }

    // Keeps the subscription for the router's life: a source whose events call refresh().
    void keepRefreshSubscription(Subscription s) { refreshSubscription_ = std::move(s); }

private:
    RouteLocation resolve(const std::string& location, std::any extra);
    void announce();
    // Runs the redirect on the top entry again; true when the entry was replaced (and announced).
    bool reresolveTop();

    std::vector<RouteDef> routes_;
    Redirect redirect_;
    int redirectLimit_;
    std::vector<RouteLocation> stack_;
    std::size_t nextSerial_ = 1;
    StreamController<RouteLocation> changes_;
    Subscription refreshSubscription_;
};

}  // namespace ksv
