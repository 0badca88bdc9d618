// A real HTTP server for tests: libsoup's SoupServer on 127.0.0.1 at a free port, running on the
// test process's own GLib loop. It records every request and answers from handlers by path;
// a handler can answer at once, never answer, stream its answer piece by piece or drop the
// connection. Unknown paths answer 404.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/http_headers.hpp"

namespace ksv::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string rawQuery;                       // as sent, still percent-encoded
    std::map<std::string, std::string> query;  // decoded
    HttpHeaders headers;
    std::string body;
};

// An answer written while the test runs. Writes after the client has gone are dropped.
class ServerStream {
public:
    void write(std::string_view piece);
    void end();
    // False once the client has disconnected or the answer has ended.
    bool open() const;

    struct State;
    explicit ServerStream(std::shared_ptr<State> s) : s_(std::move(s)) {}

private:
    std::shared_ptr<State> s_;
};

class ServerReply {
public:
    void status(int code);
    void header(const std::string& name, const std::string& value);
    void body(std::string_view bytes, const std::string& contentType = "text/plain");
    void json(const nlohmann::json& value, int status = 200);
    // Never answers; the connection stays open until the client leaves or the server stops.
    void hang();
    // Sends status and headers now (chunked); the body follows through the returned stream.
    std::shared_ptr<ServerStream> stream(int status = 200, const std::string& contentType = "text/event-stream");
    // Drops the connection without any answer.
    void closeConnection();

    ServerReply(class HttpTestServer& server, SoupServerMessage* msg) : server_(server), msg_(msg) {}

private:
    HttpTestServer& server_;
    SoupServerMessage* msg_;
};

class HttpTestServer {
public:
    using Handler = std::function<void(const RecordedRequest&, ServerReply&)>;

    HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;
    ~HttpTestServer();

    // The handler for one exact path.
    void on(const std::string& path, Handler handler);
    // The handler for the paths below `prefix` that have no exact handler (the longest prefix wins).
    void onPrefix(const std::string& prefix, Handler handler);
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "/") const;
    int port() const { return port_; }

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // The bytes of every whole answer body sent so far (streamed answers not counted).
    std::size_t answeredBytes() const { return answeredBytes_; }
    // Answers held open (hung or streaming) whose client is still connected.
    std::size_t openAnswers() const;

private:
    friend class ServerReply;
    static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
    std::shared_ptr<ServerStream::State> hold(SoupServerMessage* msg);

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, Handler> prefixHandlers_;
    std::vector<RecordedRequest> requests_;
    std::size_t answeredBytes_ = 0;
    std::vector<std::shared_ptr<ServerStream::State>> held_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
int unusedPort();

// Drives the event loop until `done` is true or `limit` of real time has passed; returns `done()`.
bool runLoopUntil(const std::function<bool()>& done, Duration limit = std::chrono::seconds(5));

}  // namespace ksv::test
