/*
 * Fetches a page over HTTP hop by hop until the title's closing tag has arrived, then hands the
 * bytes on to be decoded and searched. Each turn of the loop in fetchTitle sends one request with
 * the time still left, and either moves on to a redirect's target, throws, or reads the body and
 * returns. A timer and the coroutine share one small state object, so the deadline can close a
 * stream that is being read. Client errors are turned into WebTitleFetchException, and an expired
 * deadline takes precedence over whatever error closing the stream caused.
 */
#include "clippings/web_title_fetcher.hpp"

#include <glib.h>

#include <algorithm>

#include "clippings/title_text.hpp"
#include "platform/address_range.hpp"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/http_client.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

constexpr std::string_view kTitleUserAgent = "TitleFetcher/1.0";
constexpr std::string_view kTitleTimedOut = "Request timed out";
constexpr std::string_view kTitleCannotAccess = "Cannot access the website";

bool isTitleRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A page declared as something else (an image, a video, a download) has no title to read.
bool isHtmlContentType(std::string_view contentType) {
    // Parameters are cut off first: "Text/HTML; charset=utf-8" becomes "text/html". Without a
    // semicolon find gives npos and the whole value is kept.
    const std::string type = asciiLower(trimmed(contentType.substr(0, contentType.find(';'))));
    return type == "text/html" || type == "application/xhtml+xml";
}

// The absolute address a Location value points to from `base`; none unless it is http or https
// with a host.
std::optional<std::string> titleRedirectTarget(const std::string& base, const std::string& location) {
    GUri* from = g_uri_parse(base.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!from) return std::nullopt;
    // A relative Location is resolved against the page that sent it: "next" from a page at /a/b
    // becomes /a/next on the same host. The result is an object of its own, so the base can be
    // released before it is looked at.
    GUri* to = g_uri_parse_relative(from, location.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    g_uri_unref(from);
    if (!to) return std::nullopt;
    std::optional<std::string> out;
    const std::string scheme = g_uri_get_scheme(to) ? asciiLower(g_uri_get_scheme(to)) : "";
    const char* host = g_uri_get_host(to);
    if ((scheme == "http" || scheme == "https") && host && *host) {
        char* text = g_uri_to_string(to);
        out = text;
        g_free(text);
    }
    g_uri_unref(to);
    return out;
}

// Host and port of a URL as it names them ("127.0.0.1:8080", "[::1]:80"); empty when it does
// not parse.
std::string titleAuthority(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return {};
    std::string out = g_uri_get_host(uri) ? asciiLower(g_uri_get_host(uri)) : "";
    // GLib gives -1 for a URL without a port, so one that names port 80 and one that leaves it out
    // yield different texts. The result is for comparing, not for connecting.
    out += ":" + std::to_string(g_uri_get_port(uri));
    g_uri_unref(uri);
    return out;
}

bool titleAcceptsPublicPeer(std::string_view address) { return isPublicAddress(address); }

bool titleAcceptsPublicOrLoopbackPeer(std::string_view address) {
    const auto range = classifyAddress(address);
    return range == AddressRange::publicAddress || range == AddressRange::loopback;
}

// Where a title's end can first be seen again after new bytes arrived.
bool holdsTitleEnd(const std::string& body, std::size_t from) {
    static constexpr std::string_view kEnd = "</title";
    // Steps back by the length of the end tag, so a tag split between two pieces is still found:
    // with 100 bytes before and "</tit" as the last of them, the search starts at 93. Earlier
    // bytes were searched on earlier calls, which keeps the cost of each piece small.
    const std::size_t start = from > kEnd.size() ? from - kEnd.size() : 0;
    const std::string tail = asciiLower(std::string_view(body).substr(start));
    return tail.find(kEnd) != std::string::npos;
}

}  // namespace

std::string WebTitleFetchException::toString() const {
    return "WebTitleFetchException(" + message_ + ", " +
           (statusCode_ ? std::to_string(*statusCode_) : std::string("null")) + ")";
}

WebTitleFetcher::WebTitleFetcher(WebTitleFetcherOptions options)
    : options_(options), client_(std::make_shared<HttpClient>(HttpClientOptions{.userAgent = std::string(kTitleUserAgent)})) {}

WebTitleFetcher::~WebTitleFetcher() = default;

std::string WebTitleFetcher::decodeBody(std::string_view bytes, std::optional<std::string_view> contentType) {
    return decodePageBody(bytes, contentType);
}

// The three time-outs share the deadline's wording, so a caller sees one message whichever limit
// ran out. No status is set, even when the error came while the body of an answer was being read.
WebTitleFetchException WebTitleFetcher::mapClientError(const HttpError& error) {
    using K = HttpError::Kind;
    switch (error.kind()) {
        case K::connectTimeout:
        case K::sendTimeout:
        case K::receiveTimeout:
            return WebTitleFetchException(std::string(kTitleTimedOut));
        case K::connection:
            return WebTitleFetchException("Connection failed");
        case K::badCertificate:
            return WebTitleFetchException("Certificate validation failed");
        default:
            break;
    }
    const std::string message = error.what();
    return WebTitleFetchException(message.empty() ? "Request failed" : message);
}

Task<std::string> WebTitleFetcher::fetchTitle(std::string url) {
    // Both stay alive for the whole fetch, also when the fetcher goes away meanwhile.
    const std::shared_ptr<HttpClient> client = client_;
    const WebTitleFetcherOptions options = options_;
    const auto started = EventLoop::instance().clock().now();

    // Held by both the timer's callback and the coroutine, so neither can be left with a dangling
    // stream. While a request is still being opened there is no stream to close, and the callback
    // leaves just the flag.
    struct Live {
        std::optional<HttpStream> stream;
        bool expired = false;
    };
    auto live = std::make_shared<Live>();
    // The body is read without the request's own total time-out; the deadline covers it.
    Timer deadline = Timer::once(options.deadline, [live] {
        live->expired = true;
        if (live->stream) live->stream->close();
    });

    // A test's own server; every other local listener stays as unreachable as in the program.
    const std::string loopbackAuthority = options.allowLoopback ? titleAuthority(url) : std::string();
    // The move has to come after the loopback authority was taken from url.
    std::string current = std::move(url);
    int redirects = 0;
    for (;;) {
        // Measured anew for each hop, so redirects use up one common budget. The check below also
        // keeps a zero or negative duration from being passed on as a time-out.
        const Duration left = options.deadline - (EventLoop::instance().clock().now() - started);
        if (live->expired || left <= Duration::zero()) throw WebTitleFetchException(std::string(kTitleTimedOut));
        HttpRequest request = HttpRequest::get(current);
        request.headers.set("User-Agent", std::string(kTitleUserAgent));
        // Until the answer's headers: connecting, then sending and waiting, each within one step.
        request.connectTimeout = std::min(options.stepTimeout, left);
        // With the default options this is 20 seconds on the first hop; once 25 seconds have gone,
        // the remaining 5 cap both this and the connect time-out.
        request.totalTimeout = std::min(options.stepTimeout * 2, left);
        request.idleTimeout = options.stepTimeout;
        request.maxBodyBytes = options.maxBodyBytes;
        request.acceptAnyStatus = true;
        // Redirects come back as plain answers, so the loop can count them, check their scheme and
        // choose the peer rule for each new address.
        request.followRedirects = false;
        // The emptiness test matters: a URL that does not parse also gives an empty authority, and
        // two empty ones must not count as a match.
        const bool loopbackHere = !loopbackAuthority.empty() && titleAuthority(current) == loopbackAuthority;
        request.acceptPeer = loopbackHere ? &titleAcceptsPublicOrLoopbackPeer : &titleAcceptsPublicPeer;

        std::optional<HttpError> failure;
        try {
            live->stream.emplace(co_await client->open(std::move(request)));
        } catch (const HttpError& e) {
            // Kept rather than thrown here, so that the expired flag is looked at first.
            failure = e;
        } catch (const ArgumentError& e) {
            throw WebTitleFetchException(e.what());
        }
        if (live->expired) throw WebTitleFetchException(std::string(kTitleTimedOut));
        if (failure) throw mapClientError(*failure);

        const int status = live->stream->status();
        if (isTitleRedirectStatus(status)) {
            const auto location = live->stream->headers().get("Location");
            live->stream.reset();
            if (!location) throw WebTitleFetchException(std::string(kTitleCannotAccess), status);
            // With a limit of 5, the sixth redirect answer ends the fetch, after six requests at
            // most.
            if (redirects >= options.maxRedirects) throw WebTitleFetchException("Too many redirects", status);
            auto next = titleRedirectTarget(current, *location);
            if (!next) throw WebTitleFetchException("Redirected to an address that is not a web page", status);
            ++redirects;
            current = std::move(*next);
            continue;
        }
        if (status != 200) {
            live->stream.reset();
            throw WebTitleFetchException(std::string(kTitleCannotAccess), status);
        }
        const std::optional<std::string> contentType = live->stream->headers().get("Content-Type");
        // A page that declares no type is read as if it were HTML.
        if (contentType && !isHtmlContentType(*contentType)) {
            live->stream.reset();
            throw WebTitleFetchException("The page is not HTML", status);
        }

        std::string body;
        try {
            // Reaching the cap is no error: the title is looked for in what was read. The last
            // piece is cut so that the body never exceeds the cap.
            while (body.size() < options.maxBodyBytes) {
                auto piece = co_await live->stream->read();
                if (!piece) break;
                const std::size_t before = body.size();
                body.append(*piece, 0, std::min(piece->size(), options.maxBodyBytes - body.size()));
                // The search runs on undecoded bytes, so a page in UTF-16 does not match and is
                // read to its end or the cap.
                if (holdsTitleEnd(body, before)) break;
            }
        } catch (const HttpError& e) {
            failure = e;
        }
        // The connection is given up before the slower decoding, often with part of the page
        // unread.
        live->stream.reset();
        if (live->expired) throw WebTitleFetchException(std::string(kTitleTimedOut));
        if (failure) throw mapClientError(*failure);
        if (body.empty()) throw WebTitleFetchException("Empty response body", 200);
        // A megabyte of page takes longer to decode and to search than one frame: the loop
        // draws and answers between reading, decoding and finding the title.
        co_await loopIdle();
        const std::string page = decodePageBody(body, contentType);
        // The raw bytes are freed before the search, as the decoded page is a separate string.
        body = std::string();
        co_await loopIdle();
        co_return pageTitleOf(page);
    }
}

}  // namespace ksv
