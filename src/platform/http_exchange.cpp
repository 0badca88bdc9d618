#include "platform/http_exchange.hpp"

#include <algorithm>

namespace ksv {

namespace {

void beginSend(void* target, GCancellable* cancellable, GAsyncReadyCallback cb, gpointer data) {
    auto* pair = static_cast<std::pair<SoupSession*, SoupMessage*>*>(target);
    soup_session_send_async(pair->first, pair->second, G_PRIORITY_DEFAULT, cancellable, cb, data);
}

void finishSend(GioCall::State& s, GObject* source, GAsyncResult* result) {
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, s.error.out());
    if (stream) s.object = GRef<GObject>::adopt(G_OBJECT(stream));
}

constexpr gsize kReadSize = 64 * 1024;

void beginRead(void* target, GCancellable* cancellable, GAsyncReadyCallback cb, gpointer data) {
    g_input_stream_read_bytes_async(static_cast<GInputStream*>(target), kReadSize, G_PRIORITY_DEFAULT, cancellable, cb,
                                    data);
}

void finishRead(GioCall::State& s, GObject* source, GAsyncResult* result) {
    s.bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, s.error.out());
}

HttpError::Kind classify(const GError* e) {
    using K = HttpError::Kind;
    if (e->domain == G_TLS_ERROR && e->code == G_TLS_ERROR_BAD_CERTIFICATE) return K::badCertificate;
    if (e->domain == G_RESOLVER_ERROR || e->domain == G_TLS_ERROR) return K::connection;
    if (e->domain == G_IO_ERROR) {
        switch (e->code) {
            case G_IO_ERROR_CANCELLED:
                return K::cancelled;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_CONNECTION_CLOSED:
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_PARTIAL_INPUT:
            case G_IO_ERROR_PROXY_FAILED:
            case G_IO_ERROR_PROXY_AUTH_FAILED:
            case G_IO_ERROR_PROXY_NEED_AUTH:
            case G_IO_ERROR_PROXY_NOT_ALLOWED:
                return K::connection;
            default:
                return K::unknown;
        }
    }
    return K::unknown;
}

}  // namespace

void HttpExchange::Registry::cancelAll() {
    // abort() can end waits whose frames then drop exchanges; work on a copy.
    auto snapshot = live;
    for (auto* ex : snapshot)
        if (live.count(ex)) ex->abort(HttpError::Kind::cancelled);
}

HttpExchange::HttpExchange(GRef<SoupSession> session, GRef<SoupMessage> message, const HttpRequest& request,
                           std::string host, std::shared_ptr<Registry> registry)
    : session_(std::move(session)), message_(std::move(message)),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())), host_(std::move(host)),
      registry_(std::move(registry)), connectTimeout_(request.connectTimeout), totalTimeout_(request.totalTimeout),
      idleTimeout_(request.idleTimeout), maxBodyBytes_(request.maxBodyBytes), acceptPeer_(request.acceptPeer) {
    g_signal_connect(message_.get(), "network-event", G_CALLBACK(&HttpExchange::onNetworkEvent), this);
    g_signal_connect(message_.get(), "wrote-headers", G_CALLBACK(&HttpExchange::onWroteHeaders), this);
    g_signal_connect(message_.get(), "wrote-body", G_CALLBACK(&HttpExchange::onWroteBody), this);
    g_signal_connect(message_.get(), "got-headers", G_CALLBACK(&HttpExchange::onGotHeaders), this);
    if (registry_) registry_->live.insert(this);
}

HttpExchange::~HttpExchange() {
    if (registry_) registry_->live.erase(this);
    stopTimers();
    // The session may still hold the message; it must not call back into a freed exchange.
    g_signal_handlers_disconnect_by_data(message_.get(), this);
    if (!finished_) g_cancellable_cancel(cancellable_.get());
    // Closed asynchronously: a synchronous close of an unfinished answer would wait for its end.
    if (body_) g_input_stream_close_async(body_.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
}

void HttpExchange::stopTimers() {
    connectTimer_.cancel();
    totalTimer_.cancel();
}

void HttpExchange::abort(HttpError::Kind kind) {
    if (aborted_ || finished_) return;
    aborted_ = kind;
    stopTimers();
    g_cancellable_cancel(cancellable_.get());
    GioCall::interrupt(current_);
}

void HttpExchange::connected() {
    if (phase_ != Phase::connecting) return;
    phase_ = Phase::sending;
    connectTimer_.cancel();
}

HttpError::Kind HttpExchange::timeoutKindNow() const {
    switch (phase_) {
        case Phase::connecting: return HttpError::Kind::connectTimeout;
        case Phase::sending: return HttpError::Kind::sendTimeout;
        case Phase::receiving: return HttpError::Kind::receiveTimeout;
    }
    return HttpError::Kind::receiveTimeout;
}

void HttpExchange::onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer self) {
    auto* ex = static_cast<HttpExchange*>(self);
    // CONNECTING is emitted for each resolved address before connect() is called on it;
    // CONNECTED comes before the TLS handshake and before a byte of the request is written.
    if (event == G_SOCKET_CLIENT_CONNECTING && ex->acceptPeer_) ex->checkPeer(connection, true);
    if (event == G_SOCKET_CLIENT_CONNECTED && ex->acceptPeer_) ex->checkPeer(connection, false);
    // COMPLETE comes after the TLS handshake, so a stalled handshake counts as connecting.
    if (event == G_SOCKET_CLIENT_COMPLETE) ex->connected();
}

namespace {

// An address in GLib's text form, so a check sees "::1" however the URL spelled it.
std::optional<std::string> canonicalAddress(const char* host) {
    if (!host || !g_hostname_is_ip_address(host)) return std::nullopt;
    GInetAddress* address = g_inet_address_new_from_string(host);
    if (!address) return std::nullopt;
    char* text = g_inet_address_to_string(address);
    std::string out = text;
    g_free(text);
    g_object_unref(address);
    return out;
}

}  // namespace

bool HttpExchange::literalHostAccepted() const {
    GUri* uri = soup_message_get_uri(message_.get());
    if (!uri) return false;
    const auto address = canonicalAddress(g_uri_get_host(uri));
    if (!address) return true;  // a name: checked once it is resolved
    return acceptPeer_(*address);
}

void HttpExchange::checkPeer(GIOStream* connection, bool beforeConnect) {
    std::string address;
    if (connection && G_IS_SOCKET_CONNECTION(connection)) {
        // While CONNECTING, GIO already reports the address it is about to connect to.
        GSocketAddress* remote = g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr);
        if (remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
            char* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
            address = text;
            g_free(text);
        }
        if (remote) g_object_unref(remote);
    }
    // An address that cannot be read is refused like a wrong one.
    if (!address.empty() && acceptPeer_(address)) {
        if (!beforeConnect) peerChecked_ = true;
        return;
    }
    abort(HttpError::Kind::refusedPeer);
    // Cancelling alone still lets GIO call connect() on this socket; a closed one it never
    // connects, so a refused address sees no handshake and an open port answers like a closed one.
    if (beforeConnect && connection && G_IS_SOCKET_CONNECTION(connection))
        g_socket_close(g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection)), nullptr);
}

void HttpExchange::onWroteHeaders(SoupMessage*, gpointer self) {
    // A reused connection reports no network events; writing is the first sign of it.
    static_cast<HttpExchange*>(self)->connected();
}

void HttpExchange::onWroteBody(SoupMessage*, gpointer self) {
    auto* ex = static_cast<HttpExchange*>(self);
    ex->connected();
    ex->phase_ = Phase::receiving;
}

void HttpExchange::onGotHeaders(SoupMessage*, gpointer self) {
    // A server may answer before it has read the whole request.
    auto* ex = static_cast<HttpExchange*>(self);
    ex->connected();
    ex->phase_ = Phase::receiving;
}

HttpError HttpExchange::errorFrom(const GError* e) const {
    if (aborted_) return abortError();
    std::string_view detail = e->message ? e->message : "";
    // GIO words a refused connection "Could not connect to <host>: <reason>"; the host is
    // already in our text.
    if (detail.rfind("Could not connect to ", 0) == 0) {
        if (auto colon = detail.find(": "); colon != std::string_view::npos) detail.remove_prefix(colon + 2);
    }
    return HttpError::failure(classify(e), host_, detail);
}

Task<void> HttpExchange::begin(std::shared_ptr<HttpExchange> ex) {
    HttpExchange* raw = ex.get();
    raw->connectTimer_ = Timer::once(raw->connectTimeout_, [raw] {
        if (raw->phase_ == Phase::connecting) raw->abort(HttpError::Kind::connectTimeout);
    });
    raw->totalTimer_ = Timer::once(raw->totalTimeout_, [raw] { raw->abort(raw->timeoutKindNow()); });
    if (raw->acceptPeer_ && !raw->literalHostAccepted()) {
        raw->abort(HttpError::Kind::refusedPeer);
        throw raw->abortError();
    }

    std::pair<SoupSession*, SoupMessage*> target{raw->session_.get(), raw->message_.get()};
    GioCall call(&target, raw->cancellable_.get(), &beginSend, &finishSend);
    raw->current_ = call.state();
    co_await call;
    raw->current_.reset();
    auto& s = *call.state();
    if (s.interrupted) throw raw->abortError();
    if (s.error) throw raw->errorFrom(s.error.get());
    // Never sent unchecked, whatever way libsoup found to a connection.
    if (raw->acceptPeer_ && !raw->peerChecked_) {
        raw->abort(HttpError::Kind::refusedPeer);
        throw raw->abortError();
    }
    raw->connected();
    raw->phase_ = Phase::receiving;
    raw->body_ = GRef<GInputStream>::adopt(G_INPUT_STREAM(s.object.release()));
}

Task<std::optional<std::string>> HttpExchange::readChunk(std::shared_ptr<HttpExchange> ex,
                                                         std::optional<Duration> idle) {
    HttpExchange* raw = ex.get();
    if (raw->aborted_) throw raw->abortError();
    if (raw->finished_ || !raw->body_) co_return std::nullopt;
    GioCall call(raw->body_.get(), raw->cancellable_.get(), &beginRead, &finishRead);
    raw->current_ = call.state();
    Timer idleTimer;
    if (idle) idleTimer = Timer::once(*idle, [raw] { raw->abort(HttpError::Kind::receiveTimeout); });
    co_await call;
    idleTimer.cancel();
    raw->current_.reset();
    auto& s = *call.state();
    if (s.interrupted) throw raw->abortError();
    if (s.error) throw raw->errorFrom(s.error.get());
    gsize size = 0;
    const void* data = s.bytes ? g_bytes_get_data(s.bytes, &size) : nullptr;
    if (size == 0) {
        raw->finished_ = true;
        raw->stopTimers();
        co_return std::nullopt;
    }
    co_return std::string(static_cast<const char*>(data), size);
}

Task<std::string> HttpExchange::readAll(std::shared_ptr<HttpExchange> ex, std::size_t limit, bool truncate) {
    HttpExchange* raw = ex.get();
    goffset declared = soup_message_headers_get_content_length(soup_message_get_response_headers(raw->message_.get()));
    if (!truncate && declared > 0 && static_cast<std::uint64_t>(declared) > limit) {
        raw->abort(HttpError::Kind::tooLarge);
        throw HttpError::failure(HttpError::Kind::tooLarge, raw->host_, std::to_string(limit) + " bytes");
    }
    std::string body;
    while (auto chunk = co_await readChunk(ex, std::nullopt)) {
        if (body.size() + chunk->size() > limit) {
            if (truncate) {
                body.append(*chunk, 0, limit - body.size());
                raw->abort(HttpError::Kind::cancelled);  // the rest is not wanted
                co_return body;
            }
            raw->abort(HttpError::Kind::tooLarge);
            throw HttpError::failure(HttpError::Kind::tooLarge, raw->host_, std::to_string(limit) + " bytes");
        }
        body += *chunk;
    }
    co_return body;
}

HttpResponse HttpExchange::head() const {
    HttpResponse r;
    r.status = static_cast<int>(soup_message_get_status(message_.get()));
    if (const char* reason = soup_message_get_reason_phrase(message_.get())) r.reason = reason;
    soup_message_headers_foreach(
        soup_message_get_response_headers(message_.get()),
        [](const char* name, const char* value, gpointer out) { static_cast<HttpHeaders*>(out)->add(name, value); },
        &r.headers);
    if (GUri* uri = soup_message_get_uri(message_.get())) {
        char* text = g_uri_to_string_partial(uri, G_URI_HIDE_PASSWORD);
        r.url = text;
        g_free(text);
    }
    return r;
}

}  // namespace ksv
