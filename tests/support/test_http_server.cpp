/*
 * Serves handlers over a libsoup server on the loopback address and records the requests.
 * onRequest copies each message into a RecordedRequest, prefers an exact path over the longest
 * matching prefix, and lets the handler answer through a ServerReply. An answer that stays open
 * goes through hold, which references the message and keeps a State shared with the ServerStream;
 * its alive flag drops when the client leaves. All of this runs from events, so a test must turn
 * the main context, as runLoopUntil does.
 */
#include "support/test_http_server.hpp"

#include <gio/gio.h>

#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "platform/event_loop.hpp"

namespace ksv::test {

struct ServerStream::State {
    SoupServerMessage* msg = nullptr;  // referenced while held
    bool alive = true;                 // the client is still there
    bool ended = false;
    // The watch and the signal handlers carry this object's bare address, so both are removed
    // before it is freed.
    ~State() {
        stopWatch();
        if (msg) {
            g_signal_handlers_disconnect_by_data(msg, this);
            g_object_unref(msg);
        }
    }
    static void onGone(SoupServerMessage*, gpointer self) { static_cast<State*>(self)->gone(); }

    // libsoup does not read a paused connection, so it would not notice the client leaving; a
    // watch on the socket does.
    GSource* watch = nullptr;
    void watchSocket() {
        GSocket* socket = soup_server_message_get_socket(msg);
        if (!socket) return;
        watch = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
        g_source_set_callback(watch, G_SOURCE_FUNC(+[](GSocket* s, GIOCondition, gpointer self) -> gboolean {
            char c;
            // Peeking leaves the byte in the socket for libsoup. A result of 0 means the client
            // closed its side; EAGAIN only means nothing has arrived yet.
            ssize_t n = ::recv(g_socket_get_fd(s), &c, 1, MSG_PEEK | MSG_DONTWAIT);
            auto* st = static_cast<State*>(self);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) st->alive = false;
            // Either way this watch is done: more data is libsoup's to read.
            st->watch = nullptr;
            return G_SOURCE_REMOVE;
        }), this, nullptr);
        g_source_attach(watch, nullptr);
    }
    void gone() {
        alive = false;
        stopWatch();
    }
    // Clearing the pointer makes a second call harmless, which happens when both "disconnected"
    // and "finished" reach gone.
    void stopWatch() {
        if (!watch) return;
        g_source_destroy(watch);
        g_source_unref(watch);
        watch = nullptr;
    }
};

// Appending only queues the piece; unpausing lets libsoup send it. After end or once the client
// has left, the call does nothing.
void ServerStream::write(std::string_view piece) {
    if (!open()) return;
    soup_message_body_append(soup_server_message_get_response_body(s_->msg), SOUP_MEMORY_COPY, piece.data(),
                             piece.size());
    soup_server_message_unpause(s_->msg);
}

void ServerStream::end() {
    if (!open()) return;
    // Set before completing, so later calls to write or end return at once.
    s_->ended = true;
    soup_message_body_complete(soup_server_message_get_response_body(s_->msg));
    soup_server_message_unpause(s_->msg);
}

bool ServerStream::open() const { return s_->alive && !s_->ended; }

void ServerReply::status(int code) { soup_server_message_set_status(msg_, static_cast<guint>(code), nullptr); }

void ServerReply::header(const std::string& name, const std::string& value) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg_), name.c_str(), value.c_str());
}

void ServerReply::body(std::string_view bytes, const std::string& contentType) {
    soup_server_message_set_response(msg_, contentType.c_str(), SOUP_MEMORY_COPY, bytes.data(), bytes.size());
    // Counts body bytes only; pieces written through a ServerStream are not added.
    server_.answeredBytes_ += bytes.size();
}

void ServerReply::json(const nlohmann::json& value, int code) {
    status(code);
    body(value.dump(), "application/json");
}

void ServerReply::hang() {
    // The reference taken by hold keeps the message valid after the handler returns, and the pause
    // stops libsoup from sending the reply.
    server_.hold(msg_);
    soup_server_message_pause(msg_);
}

std::shared_ptr<ServerStream> ServerReply::stream(int code, const std::string& contentType) {
    status(code);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg_);
    // The total length is unknown while pieces are still to come, so the body goes out in chunks
    // until end completes it.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Content-Type", contentType.c_str());
    return std::make_shared<ServerStream>(server_.hold(msg_));
}

// Stealing takes the connection away from libsoup, so the client sees it close without a reply.
// The stream then belongs to this function, which closes and releases it.
void ServerReply::closeConnection() {
    GIOStream* io = soup_server_message_steal_connection(msg_);
    if (!io) return;
    g_io_stream_close(io, nullptr, nullptr);
    g_object_unref(io);
}

HttpTestServer::HttpTestServer() {
    server_ = soup_server_new("server-header", "ksv-test-server", nullptr);
    soup_server_add_handler(server_, nullptr, &HttpTestServer::onRequest, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, so servers running side by side do not clash; the
    // chosen one is read back from the server's URIs.
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string why = error->message;
        g_error_free(error);
        throw std::runtime_error("test server cannot listen: " + why);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

HttpTestServer::~HttpTestServer() {
    // A State that a test still shares through its ServerStream outlives this and keeps its
    // message reference.
    held_.clear();
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void HttpTestServer::on(const std::string& path, Handler handler) { handlers_[path] = std::move(handler); }

void HttpTestServer::onPrefix(const std::string& prefix, Handler handler) {
    prefixHandlers_[prefix] = std::move(handler);
}

std::string HttpTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t HttpTestServer::openAnswers() const {
    std::size_t n = 0;
    // held_ also keeps answers that have ended or lost their client, so its size would count too
    // many.
    for (const auto& h : held_)
        if (h->alive && !h->ended) ++n;
    return n;
}

// held_ shares ownership, so the State given to the signals by bare pointer survives even when a
// handler drops its stream.
std::shared_ptr<ServerStream::State> HttpTestServer::hold(SoupServerMessage* msg) {
    auto state = std::make_shared<ServerStream::State>();
    state->msg = static_cast<SoupServerMessage*>(g_object_ref(msg));
    g_signal_connect(msg, "disconnected", G_CALLBACK(&ServerStream::State::onGone), state.get());
    g_signal_connect(msg, "finished", G_CALLBACK(&ServerStream::State::onGone), state.get());
    state->watchSocket();
    held_.push_back(state);
    return state;
}

void HttpTestServer::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* server = static_cast<HttpTestServer*>(self);
    RecordedRequest rec;
    rec.method = soup_server_message_get_method(msg);
    rec.path = path;
    GUri* uri = soup_server_message_get_uri(msg);
    if (const char* q = g_uri_get_query(uri)) {
        rec.rawQuery = q;
        if (GHashTable* parsed = soup_form_decode(q)) {
            GHashTableIter it;
            gpointer k, v;
            g_hash_table_iter_init(&it, parsed);
            while (g_hash_table_iter_next(&it, &k, &v))
                rec.query[static_cast<const char*>(k)] = static_cast<const char*>(v);
            g_hash_table_unref(parsed);
        }
    }
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        [](const char* name, const char* value, gpointer out) { static_cast<HttpHeaders*>(out)->add(name, value); },
        &rec.headers);
    // The body may have come in several chunks; flattening joins them, and assigning by size keeps
    // zero bytes.
    GBytes* flat = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const void* data = g_bytes_get_data(flat, &size);
    rec.body.assign(static_cast<const char*>(data), size);
    g_bytes_unref(flat);
    // Recorded before a handler is looked up, so requests() also shows those that end in a 404.
    server->requests_.push_back(rec);

    ServerReply reply(*server, msg);
    // A handler that sets only a body thus answers 200.
    reply.status(200);
    auto it = server->handlers_.find(rec.path);
    if (it != server->handlers_.end()) {
        it->second(server->requests_.back(), reply);
        return;
    }
    const Handler* below = nullptr;
    std::size_t longest = 0;
    // With "/api/" and "/api/token/" registered, "/api/token/refresh/" goes to the second, 11
    // characters against 5. The >= lets an empty prefix match as the last resort.
    for (const auto& [prefix, handler] : server->prefixHandlers_)
        if (rec.path.starts_with(prefix) && prefix.size() >= longest) {
            below = &handler;
            longest = prefix.size();
        }
    if (!below) {
        reply.status(404);
        reply.body("no handler for " + rec.path);
        return;
    }
    (*below)(server->requests_.back(), reply);
}

// Binds to port 0, reads which port the system gave and closes the socket again. The port is free
// at that moment but not reserved.
int unusedPort() {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, any, FALSE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

bool runLoopUntil(const std::function<bool()>& done, Duration limit) {
    auto& loop = EventLoop::instance();
    // Real time, so a fake clock on the loop does not affect the limit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        loop.runUntilIdle();
        if (done()) break;
        // Wake at least every few milliseconds, so the deadline is noticed with no event pending.
        bool fired = false;
        guint wake = g_timeout_add(5, [](gpointer f) -> gboolean {
            *static_cast<bool*>(f) = true;
            return G_SOURCE_REMOVE;
        }, &fired);
        loop.iterate(true);
        // The timer points at this round's fired, so a pending one must go before the round ends.
        // One that fired has already removed itself.
        if (!fired) g_source_remove(wake);
    }
    return done();
}

}  // namespace ksv::test
