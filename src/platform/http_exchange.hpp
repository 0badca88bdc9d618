// One attempt of a request on the wire: a SoupMessage, its GCancellable, its time-outs and the
// body stream of its answer. HttpClient and HttpStream drive it; nothing else should need it.
//
// The phases are told apart by the message's signals (connection complete, headers written, body
// written), so an expired time-out names the phase that stalled. Every wait is a GioCall, and a
// time-out or an owner's cancel interrupts it at once instead of waiting for libsoup to report.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/async.hpp"
#include "platform/g_ref.hpp"
#include "platform/gio_call.hpp"
#include "platform/http_error.hpp"
#include "platform/http_request.hpp"
#include "platform/http_response.hpp"
#include "platform/task.hpp"

namespace ksv {

class HttpExchange {
public:
    // The exchanges of one client, so the client can stop them all when it goes away.
    struct Registry {
        std::set<HttpExchange*> live;
        void cancelAll();
    };

    HttpExchange(GRef<SoupSession> session, GRef<SoupMessage> message, const HttpRequest& request,
                 std::string host, std::shared_ptr<Registry> registry);
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;
    ~HttpExchange();

    // Sends the request and waits for the answer's status and headers. Throws HttpError.
    static Task<void> begin(std::shared_ptr<HttpExchange> ex);
    // The next piece of the answer body as it arrives; none at its end. With `idle`, a silence
    // longer than that fails with a receive time-out.
    static Task<std::optional<std::string>> readChunk(std::shared_ptr<HttpExchange> ex, std::optional<Duration> idle);
    // The rest of the body. Over `limit` bytes it fails with tooLarge, or with `truncate` keeps
    // the first `limit` bytes and drops the rest.
    static Task<std::string> readAll(std::shared_ptr<HttpExchange> ex, std::size_t limit, bool truncate);

    // The answer so far: status, reason, headers, final URL (no body).
    HttpResponse head() const;
    const std::string& host() const { return host_; }
    Duration idleTimeout() const { return idleTimeout_; }
    std::size_t maxBodyBytes() const { return maxBodyBytes_; }
    // Ends the connect and total time-outs (a stream is read without them).
    void stopTimers();
    // Stops the exchange: pending waits fail with a failure of `kind` (a time-out or cancelled).
    void abort(HttpError::Kind kind);

private:
    enum class Phase { connecting, sending, receiving };
    void connected();
    HttpError::Kind timeoutKindNow() const;
    HttpError errorFrom(const GError* e) const;
    HttpError abortError() const { return HttpError::failure(*aborted_, host_); }
    // False when the request's URL names an IP address that acceptPeer refuses.
    bool literalHostAccepted() const;
    // Before connect() (the target address is known by then) and again once connected.
    void checkPeer(GIOStream* connection, bool beforeConnect);
    static void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer self);
    static void onWroteHeaders(SoupMessage*, gpointer self);
    static void onWroteBody(SoupMessage*, gpointer self);
    static void onGotHeaders(SoupMessage*, gpointer self);

    GRef<SoupSession> session_;
    GRef<SoupMessage> message_;
    GRef<GCancellable> cancellable_;
    GRef<GInputStream> body_;
    std::string host_;
    std::shared_ptr<Registry> registry_;
    Duration connectTimeout_;
    Duration totalTimeout_;
    Duration idleTimeout_;
    std::size_t maxBodyBytes_;
    std::function<bool(std::string_view)> acceptPeer_;
    bool peerChecked_ = false;
    Phase phase_ = Phase::connecting;
    std::optional<HttpError::Kind> aborted_;
    bool finished_ = false;  // the body was read to its end
    std::shared_ptr<GioCall::State> current_;
    Timer connectTimer_;
    Timer totalTimer_;
};

}  // namespace ksv
