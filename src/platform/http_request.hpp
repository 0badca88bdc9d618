// One HTTP request as the program describes it, before the client turns it into a message:
// method, target, query, headers, body, time-outs and marks that travel with the request through
// the interceptors but are never sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/http_headers.hpp"

namespace ksv {

struct HttpRequest {
    // Waits that are never unbounded: a hung service becomes a typed failure.
    static constexpr Duration kDefaultConnectTimeout = std::chrono::seconds(10);
    static constexpr Duration kDefaultTotalTimeout = std::chrono::seconds(30);
    static constexpr Duration kDefaultIdleTimeout = std::chrono::minutes(5);
    static constexpr std::size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;
    // The mark an interceptor's resend carries, so the resent request is not resent again.
    static constexpr const char* kRetriedMark = "_retried";

    std::string method = "GET";
    // A reference resolved against the client's base URL ("/v1/me", "items?page=2") or an absolute
    // http or https URL.
    std::string url;
    // Added to the URL's query, each name and value percent-encoded.
    std::vector<std::pair<std::string, std::string>> query;
    HttpHeaders headers;
    std::optional<std::string> body;

    // Until the connection (TLS included) stands.
    Duration connectTimeout = kDefaultConnectTimeout;
    // The whole exchange: connecting, sending and, for send(), receiving the entire answer; for a
    // streamed answer (open()) until its headers arrive.
    Duration totalTimeout = kDefaultTotalTimeout;
    // The longest silence while a streamed answer is read.
    Duration idleTimeout = kDefaultIdleTimeout;
    // A longer answer body fails instead of filling memory.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;

    // Every status is handed back as an answer; otherwise one outside 2xx is a bad response.
    bool acceptAnyStatus = false;
    // On: a redirect (301, 302, 303, 307, 308) is followed only within the request's own origin
    // (scheme, host and port) and only over https, or over http to a loopback host (local test
    // servers); any other redirect fails with refusedRedirect before anything is sent there, so
    // the request's headers (a bearer token) never reach another origin. At most 5 hops.
    // Off: a redirect comes back as the answer it is (with acceptAnyStatus), for a caller that
    // checks every hop itself.
    bool followRedirects = true;
    // With followRedirects: a redirect to another http or https origin is followed too; from that
    // hop on no credentials go (Authorization, Cookie, Proxy-Authorization), neither the
    // request's nor the client's default headers. Only for a download of an address the user
    // named (an image host that hands over to its storage), never for a service request.
    bool followRedirectsElsewhere = false;
    // Asked with the connected peer's IP address (text) before anything is sent; false ends the
    // request with a refusedPeer failure. Such a request always opens a fresh connection, since a
    // reused one reports no connection and would go unchecked.
    std::function<bool(std::string_view address)> acceptPeer;

    // Settings for interceptors; never part of what is sent.
    std::map<std::string, std::string> marks;

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url, const nlohmann::json& body);
    static HttpRequest put(std::string url, const nlohmann::json& body);
    static HttpRequest del(std::string url);

    // The body as JSON text, with Content-Type "application/json".
    HttpRequest& setJson(const nlohmann::json& value);
    HttpRequest& setBody(std::string bytes, std::string contentType);

    // Whether this request is an interceptor's resend of an earlier one.
    bool isResend() const { return marks.count(kRetriedMark) > 0; }

    // Throws ArgumentError for a method, header or time-out that must not be sent as it is
    // (a header value with a line break would let outside text forge further headers).
    void validate() const;
};

}  // namespace ksv
