// The program's HTTP client on libsoup and the GLib loop: JSON or raw requests against a base
// URL, interceptors, typed failures, time-outs on every request, cancellation by destroying the
// awaiting frame, size-bounded answers and streamed answer bodies.
//
// Interceptors see every attempt. onRequest may change the request (add a token); onResponse sees
// each complete answer of send(); onError sees each failure except cancellation and may resend the
// request once through the same client (all interceptors run again on the resend). When the
// resend fails, its failure is the one reported; the resend carries the "_retried" mark, which
// only interceptors see.
//
// Destroying the client stops everything it has in flight, streams included: waiting requests
// fail with a cancelled HttpError. Requests already under way keep what they need alive.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/http_error.hpp"
#include "platform/http_headers.hpp"
#include "platform/http_request.hpp"
#include "platform/http_response.hpp"
#include "platform/http_stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// What an error interceptor is given: the failure, the request (changeable before a resend) and
// the one resend allowed.
class HttpErrorContext {
public:
    using Resender = std::function<Task<void>(HttpRequest)>;
    HttpErrorContext(const HttpError& error, HttpRequest& request, Resender resender)
        : error_(error), request_(request), resender_(std::move(resender)) {}

    const HttpError& error() const { return error_; }
    HttpRequest& request() { return request_; }
    // False for a request that is itself a resend, and once resend() was called.
    bool canResend() const { return !request_.isResend() && !resent_; }
    // Sends request() once more, marked as a resend. On success the caller of send() or open()
    // receives that answer; a failure of the resend is thrown here (and, unless an interceptor
    // catches it, reaches that caller in place of the first failure).
    Task<void> resend();

private:
    const HttpError& error_;
    HttpRequest& request_;
    Resender resender_;
    bool resent_ = false;
};

struct HttpInterceptor {
    std::function<Task<void>(HttpRequest&)> onRequest{};
    std::function<Task<void>(HttpResponse&, const HttpRequest&)> onResponse{};
    std::function<Task<void>(HttpErrorContext&)> onError{};
};

struct HttpClientOptions {
    // Requests whose URL is a reference ("/v1/me") resolve against it; empty when every request
    // carries an absolute URL.
    std::string baseUrl{};
    // Sent with every request unless the request sets the same header.
    HttpHeaders defaultHeaders{};
    std::string userAgent = "Kestrova";
};

class HttpClient {
public:
    // Throws ArgumentError for a base URL that is not an absolute http or https URL.
    explicit HttpClient(HttpClientOptions options = {});
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Interceptors run in the order added.
    void addInterceptor(HttpInterceptor interceptor);

    // Sends the request and reads the whole answer. Throws HttpError (an answer outside 2xx is a
    // bad response) or ArgumentError for a request that cannot be sent as it is.
    Task<HttpResponse> send(HttpRequest request);
    // Sends the request and returns once the answer's headers are in; the body is read from the
    // stream. An answer outside 2xx fails like send() does.
    Task<HttpStream> open(HttpRequest request);

    // Stops every exchange of this client under way now (streams included); the client stays usable.
    void cancelAll();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace ksv
