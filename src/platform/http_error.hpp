// The typed failure of an HTTP request. Callers decide by kind: the time-outs, connection errors
// and unclassified transport errors mean the service cannot be reached (offline); a bad response
// is an answer outside 2xx and carries its status and body; cancelled means the owner stopped it.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/http_headers.hpp"
#include "platform/http_response.hpp"

namespace ksv {

class HttpError : public std::runtime_error {
public:
    enum class Kind {
        connection,      // refused, unreachable, name not found, TLS failure, connection lost
        badCertificate,  // the server's TLS certificate was not accepted
        connectTimeout,  // the connection did not stand within the connect time-out
        sendTimeout,     // the request was not written within the total time-out
        receiveTimeout,  // the answer did not arrive within the total (or idle) time-out
        cancelled,       // stopped by its owner
        badResponse,     // an answer whose status is outside 200..299
        tooLarge,        // an answer body over the request's size limit
        refusedPeer,     // the connected address was refused by the request's acceptPeer
        refusedRedirect, // a redirect away from the request's origin (or to plain http), not followed
        unknown,         // any other transport failure
    };

    // A failure with a user-facing text built from the kind, the host and libsoup's detail.
    static HttpError failure(Kind kind, std::string_view host, std::string_view detail = {});
    // The failure for an answer outside 2xx.
    static HttpError fromResponse(const HttpResponse& response, std::string_view host);

    Kind kind() const { return d_->kind; }
    // The answer's status; only a bad response has one.
    std::optional<int> status() const { return d_->status; }
    const std::string& body() const { return d_->body; }
    // The body parsed as JSON, when it is JSON; null otherwise.
    const nlohmann::json* json() const { return d_->json ? &*d_->json : nullptr; }
    const HttpHeaders& headers() const { return d_->headers; }
    // True for the kinds that mean the service cannot be reached now.
    bool isNetworkFailure() const;

    static std::string_view kindName(Kind kind);

private:
    struct Detail {
        Kind kind = Kind::unknown;
        std::optional<int> status;
        std::string body;
        std::optional<nlohmann::json> json;
        HttpHeaders headers;
    };
    HttpError(std::string message, std::shared_ptr<const Detail> d)
        : std::runtime_error(std::move(message)), d_(std::move(d)) {}
    // Shared, so copying the exception never allocates.
    std::shared_ptr<const Detail> d_;
};

}  // namespace ksv
