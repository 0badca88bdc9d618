// The HTTP client against a real SoupServer on 127.0.0.1 (and a silent socket for stalls), on the
// real clock: JSON, URLs, headers, failures by kind, time-outs, cancellation, interceptors and
// size limits.
#include <gio/gio.h>
#include <sys/socket.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/errors.hpp"
#include "platform/http_client.hpp"
#include "platform/run.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using Kind = HttpError::Kind;

namespace {

// A listening socket that never accepts: the kernel completes the TCP handshake, then nothing
// is ever read or answered.
class SilentListener {
public:
    SilentListener() {
        socket_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
        // A small fixed window (inherited by the connections), so a sender stalls early.
        g_socket_set_option(socket_, SOL_SOCKET, SO_RCVBUF, 4096, nullptr);
        g_socket_bind(socket_, any, FALSE, nullptr);
        g_socket_listen(socket_, nullptr);
        GSocketAddress* bound = g_socket_get_local_address(socket_, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(any);
        g_object_unref(loopback);
    }
    ~SilentListener() {
        g_socket_close(socket_, nullptr);
        g_object_unref(socket_);
    }
    std::string url(const std::string& scheme) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
    }

private:
    GSocket* socket_;
    int port_ = 0;
};

template <typename T>
std::optional<HttpError> failureOf(Task<T> task) {
    try {
        runUntilComplete(std::move(task));
    } catch (const HttpError& e) {
        return e;
    }
    return std::nullopt;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class HttpClientTest : public ::testing::Test {
protected:
    test::HttpTestServer server;
    HttpClient client{HttpClientOptions{.baseUrl = server.url("/")}};
};

}  // namespace

// A JSON body must arrive as JSON with its Content-Type, and the answer must read back as JSON
// (non-ASCII text included).
TEST_F(HttpClientTest, JsonRoundTrip) {
    server.on("/echo", [](const test::RecordedRequest& r, test::ServerReply& reply) {
        reply.json({{"got", nlohmann::json::parse(r.body)}, {"method", r.method}}, 201);
    });
    nlohmann::json sent = {{"name", "Zoë 日本"}, {"n", 3}, {"list", {1, 2}}};
    HttpResponse response = runUntilComplete(client.send(HttpRequest::post("/echo", sent)));

    EXPECT_EQ(response.status, 201);
    EXPECT_TRUE(response.isJson());
    EXPECT_EQ(response.json()["got"], sent);
    EXPECT_EQ(response.json()["method"], "POST");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.get("Content-Type"), "application/json");
}

// References must resolve against the base URL the standard way (an absolute path drops the base
// path), and query values must be encoded so reserved characters survive.
TEST_F(HttpClientTest, UrlsResolveAndQueriesAreEncoded) {
    HttpClient prefixed(HttpClientOptions{.baseUrl = server.url("/api/")});
    struct Case {
        std::string url;
        std::vector<std::pair<std::string, std::string>> query;
        std::string path;
        std::map<std::string, std::string> decoded;
    } cases[] = {
        {"/v1/me", {}, "/v1/me", {}},
        {"items", {}, "/api/items", {}},
        {"items?page=2", {{"x", "1"}}, "/api/items", {{"page", "2"}, {"x", "1"}}},
        {"search", {{"q", "a b&c=d/é?"}, {"ü", "#1"}}, "/api/search", {{"q", "a b&c=d/é?"}, {"ü", "#1"}}},
        {server.url("/abs"), {}, "/abs", {}},
    };
    for (const auto& c : cases) {
        server.on(c.path, [](const test::RecordedRequest&, test::ServerReply& reply) { reply.body("ok"); });
        HttpRequest request = HttpRequest::get(c.url);
        request.query = c.query;
        runUntilComplete(prefixed.send(request));
        const auto& seen = server.requests().back();
        EXPECT_EQ(seen.path, c.path) << c.url;
        EXPECT_EQ(seen.query, c.decoded) << c.url;
    }
}

// Default headers must be sent unless the request sets the same header (once, not twice).
TEST_F(HttpClientTest, DefaultHeadersGiveWayToRequestHeaders) {
    HttpClient withDefaults(HttpClientOptions{.baseUrl = server.url("/"),
                                              .defaultHeaders = {{"X-App", "kestrova"}, {"Accept", "text/plain"}}});
    server.on("/h", [](const test::RecordedRequest&, test::ServerReply& reply) { reply.body("ok"); });
    HttpRequest request = HttpRequest::get("/h");
    request.headers.set("accept", "application/json");
    runUntilComplete(withDefaults.send(request));

    const auto& seen = server.requests().back().headers;
    EXPECT_EQ(seen.get("X-App"), "kestrova");
    EXPECT_EQ(seen.getAll("Accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(seen.get("User-Agent"), "Kestrova");
}

// An answer outside 2xx must fail as a bad response carrying status and body (parsed when it is
// JSON), through send() and open() alike; a long error body is cut, never turned into another kind.
TEST_F(HttpClientTest, NonSuccessCarriesStatusAndBody) {
    std::string longBody(5000, 'x');
    server.on("/missing", [](const test::RecordedRequest&, test::ServerReply& reply) {
        reply.json({{"detail", "no such plan"}}, 404);
    });
    server.on("/down", [](const test::RecordedRequest&, test::ServerReply& reply) {
        reply.status(503);
        reply.body("down for maintenance");
    });
    server.on("/long", [&](const test::RecordedRequest&, test::ServerReply& reply) {
        reply.status(500);
        reply.body(longBody);
    });
    struct Case {
        std::string path;
        int status;
        std::string body;
        bool json;
    } cases[] = {
        {"/missing", 404, R"({"detail":"no such plan"})", true},
        {"/down", 503, "down for maintenance", false},
        {"/long", 500, std::string(1000, 'x'), false},
    };
    for (const auto& c : cases) {
        for (bool streamed : {false, true}) {
            HttpRequest request = HttpRequest::get(c.path);
            request.maxBodyBytes = 1000;
            auto error = streamed ? failureOf(client.open(request)) : failureOf(client.send(request));
            ASSERT_TRUE(error) << c.path;
            EXPECT_EQ(error->kind(), Kind::badResponse) << c.path << " " << error->what();
            EXPECT_EQ(error->status(), c.status) << c.path;
            EXPECT_EQ(error->body(), c.body) << c.path;
            EXPECT_EQ(error->json() != nullptr, c.json) << c.path;
            EXPECT_FALSE(error->isNetworkFailure());
            EXPECT_NE(std::string(error->what()).find(std::to_string(c.status)), std::string::npos) << error->what();
        }
    }
    EXPECT_EQ((*failureOf(client.send(HttpRequest::get("/missing")))->json())["detail"], "no such plan");
}

// Response interceptors must see each answer before it is judged, so one can turn an answer the
// caller expects (a 404 for "nothing yet") into a result instead of a failure.
TEST_F(HttpClientTest, ResponseInterceptorRunsBeforeTheStatusIsJudged) {
    server.on("/maybe", [](const test::RecordedRequest&, test::ServerReply& reply) {
        reply.status(404);
        reply.body("none");
    });
    std::vector<int> seen;
    client.addInterceptor({.onResponse = [&](HttpResponse& r, const HttpRequest& request) -> Task<void> {
        seen.push_back(r.status);
        if (r.status == 404 && request.marks.count("absentIsEmpty")) {
            r.status = 200;
            r.body.clear();
        }
        co_return;
    }});
    HttpRequest tolerant = HttpRequest::get("/maybe");
    tolerant.marks["absentIsEmpty"] = "1";
    EXPECT_EQ(runUntilComplete(client.send(tolerant)).body, "");
    auto strict = failureOf(client.send(HttpRequest::get("/maybe")));
    ASSERT_TRUE(strict);
    EXPECT_EQ(strict->status(), 404);
    EXPECT_EQ(seen, (std::vector<int>{404, 404}));
}

// Nobody listening must be a connection error (an offline case), not an unknown failure; a server
// that drops the connection without answering likewise.
TEST_F(HttpClientTest, RefusedOrDroppedConnectionIsAConnectionError) {
    server.on("/drop", [](const test::RecordedRequest&, test::ServerReply& reply) { reply.closeConnection(); });
    HttpClient nowhere;
    auto refused = failureOf(nowhere.send(HttpRequest::get("http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::connection) << refused->what();
    EXPECT_TRUE(refused->isNetworkFailure());

    auto dropped = failureOf(client.send(HttpRequest::get("/drop")));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), Kind::connection) << dropped->what();
}

// A service that stalls in any phase must fail within the request's own time-out, naming the
// phase that stalled, instead of waiting for ever.
TEST_F(HttpClientTest, StalledServiceTimesOutInItsPhase) {
    SilentListener silent;
    server.on("/hang", [](const test::RecordedRequest&, test::ServerReply& reply) { reply.hang(); });
    struct Case {
        std::string name;
        std::string url;
        std::size_t bodyBytes;
        Kind kind;
    } cases[] = {
        {"TLS handshake never answered", silent.url("https"), 0, Kind::connectTimeout},
        // More than the socket buffers on both sides take in, so writing stalls.
        {"request body never read", silent.url("http"), 8 * 1024 * 1024, Kind::sendTimeout},
        {"request read, never answered", silent.url("http"), 10, Kind::receiveTimeout},
        {"server holds the answer", server.url("/hang"), 10, Kind::receiveTimeout},
    };
    // Loading the TLS backend and its certificate store blocks the loop once; not part of a wait.
    if (GTlsDatabase* db = g_tls_backend_get_default_database(g_tls_backend_get_default())) g_object_unref(db);
    for (const auto& c : cases) {
        HttpRequest request = HttpRequest::get(c.url);
        if (c.bodyBytes) request.setBody(std::string(c.bodyBytes, 'b'), "application/octet-stream");
        request.method = "POST";
        request.connectTimeout = 400ms;
        request.totalTimeout = 900ms;
        auto begun = std::chrono::steady_clock::now();
        auto error = failureOf(client.send(request));
        double took = secondsSince(begun);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name << ": " << error->what();
        EXPECT_TRUE(error->isNetworkFailure()) << c.name;
        double expected = c.kind == Kind::connectTimeout ? 0.4 : 0.9;
        // Well under the 10 s and 30 s defaults even on a loaded machine: the request's own
        // time-outs decide.
        EXPECT_GE(took, expected - 0.05) << c.name;
        EXPECT_LT(took, expected + 3.0) << c.name;
    }
}

// Cancelling the awaiting job must drop the exchange (the server sees the client leave) and
// never resume the destroyed frame or call its completion.
TEST_F(HttpClientTest, CancelWhileWaitingDropsTheExchange) {
    server.on("/hang", [](const test::RecordedRequest&, test::ServerReply& reply) { reply.hang(); });
    bool completed = false;
    Job job = start(client.send(HttpRequest::get("/hang")), [&](Result<HttpResponse>) { completed = true; });
    ASSERT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 1; }));
    job.cancel();
    EXPECT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 0; }));
    test::runLoopUntil([] { return false; }, 100ms);
    EXPECT_FALSE(completed);
}

// Destroying the client must fail its waiting requests as cancelled (not leave them hanging, not
// run error interceptors on a client that is gone).
TEST_F(HttpClientTest, DestroyingTheClientCancelsWaitingRequests) {
    server.on("/hang", [](const test::RecordedRequest&, test::ServerReply& reply) { reply.hang(); });
    auto owned = std::make_unique<HttpClient>(HttpClientOptions{.baseUrl = server.url("/")});
    int errorHooks = 0;
    owned->addInterceptor({.onError = [&](HttpErrorContext&) -> Task<void> {
        ++errorHooks;
        co_return;
    }});
    std::optional<Result<HttpResponse>> result;
    Job job = start(owned->send(HttpRequest::get("/hang")), [&](Result<HttpResponse> r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 1; }));
    owned.reset();
    ASSERT_TRUE(test::runLoopUntil([&] { return result.has_value(); }));
    try {
        result->take();
        ADD_FAILURE() << "the request succeeded";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), Kind::cancelled) << e.what();
    }
    EXPECT_EQ(errorHooks, 0);
    EXPECT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 0; }));
}

// A 401 refreshed by an interceptor must be resent once with the new token and the same body;
// when the resend fails, that failure is the one reported; the resend mark never reaches the
// server.
TEST_F(HttpClientTest, RefreshOn401ResendsOnce) {
    struct Case {
        int second;
        std::optional<int> reportedStatus;  // none: success
    } cases[] = {{200, std::nullopt}, {500, 500}, {401, 401}};
    for (const auto& c : cases) {
        HttpClient authed(HttpClientOptions{.baseUrl = server.url("/")});
        std::string token = "stale";
        int refreshes = 0;
        authed.addInterceptor({
            .onRequest = [&](HttpRequest& r) -> Task<void> {
                r.headers.set("Authorization", "Bearer " + token);
                co_return;
            },
            .onError = [&](HttpErrorContext& ctx) -> Task<void> {
                if (ctx.error().status() != 401 || !ctx.canResend()) co_return;
                ++refreshes;
                token = "fresh";
                co_await ctx.resend();
            },
        });
        std::size_t before = server.requests().size();
        int attempt = 0;
        server.on("/data", [&](const test::RecordedRequest&, test::ServerReply& reply) {
            int status = ++attempt == 1 ? 401 : c.second;
            reply.json({{"attempt", attempt}}, status);
        });
        HttpRequest request = HttpRequest::post("/data", {{"change", 7}});
        request.marks["purpose"] = "test";

        std::optional<HttpResponse> response;
        std::optional<HttpError> error;
        try {
            response = runUntilComplete(authed.send(request));
        } catch (const HttpError& e) {
            error = e;
        }
        if (c.reportedStatus) {
            ASSERT_TRUE(error) << c.second;
            EXPECT_EQ(error->status(), c.reportedStatus);
            EXPECT_EQ((*error->json())["attempt"], 2) << "the first failure was reported for " << c.second;
        } else {
            ASSERT_TRUE(response);
            EXPECT_EQ(response->json()["attempt"], 2);
        }
        EXPECT_EQ(refreshes, 1);
        ASSERT_EQ(server.requests().size(), before + 2) << c.second;
        const auto& first = server.requests()[before];
        const auto& resent = server.requests()[before + 1];
        EXPECT_EQ(first.headers.get("Authorization"), "Bearer stale");
        EXPECT_EQ(resent.headers.get("Authorization"), "Bearer fresh");
        EXPECT_EQ(resent.body, first.body);
        EXPECT_EQ(resent.rawQuery, first.rawQuery);
        EXPECT_EQ(resent.headers.size(), first.headers.size());
        for (const auto& [name, value] : resent.headers.fields()) {
            EXPECT_EQ(name.find("retried"), std::string::npos) << name;
            EXPECT_EQ(value.find("retried"), std::string::npos) << value;
            EXPECT_EQ(name.find("purpose"), std::string::npos) << name;
        }
        EXPECT_EQ(resent.body.find("retried"), std::string::npos);
    }
}

// A 2xx body over the limit must fail as too large, whether the server declares its length or
// streams it; a body of exactly the limit must pass.
TEST_F(HttpClientTest, OversizeBodyFails) {
    server.on("/declared", [](const test::RecordedRequest& r, test::ServerReply& reply) {
        reply.body(std::string(std::stoul(r.query.at("n")), 'd'));
    });
    server.on("/chunked", [](const test::RecordedRequest& r, test::ServerReply& reply) {
        auto stream = reply.stream(200, "application/octet-stream");
        std::size_t n = std::stoul(r.query.at("n"));
        for (std::size_t sent = 0; sent < n; sent += 300) stream->write(std::string(std::min<std::size_t>(300, n - sent), 'c'));
        stream->end();
    });
    for (std::string path : {"/declared", "/chunked"}) {
        for (std::size_t n : {1000u, 1001u}) {
            HttpRequest request = HttpRequest::get(path);
            request.query = {{"n", std::to_string(n)}};
            request.maxBodyBytes = 1000;
            if (n == 1000) {
                EXPECT_EQ(runUntilComplete(client.send(request)).body.size(), 1000u) << path;
            } else {
                auto error = failureOf(client.send(request));
                ASSERT_TRUE(error) << path;
                EXPECT_EQ(error->kind(), Kind::tooLarge) << path << ": " << error->what();
            }
        }
    }
}

// A request that cannot be sent safely as it is (forged header lines, other schemes, a broken
// method, nowhere to go) must be refused before anything leaves the program.
TEST_F(HttpClientTest, UnsafeRequestsAreRefusedBeforeSending) {
    HttpClient noBase;
    auto withHeader = HttpRequest::get("/x");
    withHeader.headers.set("X-Token", "abc\r\nX-Injected: 1");
    auto badName = HttpRequest::get("/x");
    badName.headers.set("Bad Name", "v");
    auto badMethod = HttpRequest::get("/x");
    badMethod.method = "GET /other";
    auto badTimeout = HttpRequest::get("/x");
    badTimeout.totalTimeout = Duration::zero();
    struct Case {
        std::string name;
        HttpClient* via;
        HttpRequest request;
    } cases[] = {
        {"header value with a line break", &client, withHeader},
        {"header name with a space", &client, badName},
        {"method with a space", &client, badMethod},
        {"zero time-out", &client, badTimeout},
        {"file URL", &client, HttpRequest::get("file:///etc/passwd")},
        {"reference without a base", &noBase, HttpRequest::get("/x")},
        {"not a URL", &noBase, HttpRequest::get("http://[::1")},
    };
    for (auto& c : cases) EXPECT_THROW(runUntilComplete(c.via->send(c.request)), ArgumentError) << c.name;
    EXPECT_THROW(HttpClient(HttpClientOptions{.baseUrl = "ftp://example.invalid/"}), ArgumentError);
    EXPECT_TRUE(server.requests().empty());
}

// A caller that follows redirects itself must see each redirect as the answer it is, and one
// that reads every status must get a 404 as an answer, not as a failure; streams alike.
TEST_F(HttpClientTest, RedirectsAndStatusesCanBeHandedBackAsAnswers) {
    server.on("/moved", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.status(302);
        r.header("Location", "/target");
        r.body("", "text/plain");
    });
    server.on("/target", [](const test::RecordedRequest&, test::ServerReply& r) { r.body("arrived"); });

    EXPECT_EQ(runUntilComplete(client.send(HttpRequest::get("/moved"))).body, "arrived");
    HttpRequest byHand = HttpRequest::get("/moved");
    byHand.followRedirects = false;
    byHand.acceptAnyStatus = true;
    const HttpResponse redirect = runUntilComplete(client.send(byHand));
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.headers.get("Location"), "/target");

    HttpRequest missing = HttpRequest::get("/nowhere");
    missing.acceptAnyStatus = true;
    EXPECT_EQ(runUntilComplete(client.send(missing)).status, 404);
    HttpStream stream = runUntilComplete(client.open(missing));
    EXPECT_EQ(stream.status(), 404);
    EXPECT_EQ(failureOf(client.send(HttpRequest::get("/nowhere")))->kind(), Kind::badResponse);
}

// The peer check must run before a byte is written (the server sees nothing), on a fresh
// connection even when one to the same server is open, and be given the peer's address.
TEST_F(HttpClientTest, APeerCheckRefusesBeforeTheRequestIsWritten) {
    server.on("/page", [](const test::RecordedRequest&, test::ServerReply& r) { r.body("page"); });
    EXPECT_EQ(runUntilComplete(client.send(HttpRequest::get("/page"))).body, "page");
    ASSERT_EQ(server.requests().size(), 1u);

    std::vector<std::string> seen;
    HttpRequest refused = HttpRequest::get("/page");
    refused.acceptPeer = [&seen](std::string_view address) {
        seen.emplace_back(address);
        return false;
    };
    const auto failure = failureOf(client.send(refused));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::refusedPeer) << failure->what();
    EXPECT_EQ(seen, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(server.requests().size(), 1u);

    HttpRequest accepted = HttpRequest::get("/page");
    accepted.acceptPeer = [](std::string_view address) { return address == "127.0.0.1"; };
    EXPECT_EQ(runUntilComplete(client.send(accepted)).body, "page");
    EXPECT_EQ(server.requests().size(), 2u);
}

// A redirect is followed only within the request's own origin: to another origin (another port
// of the same machine is one), to https on another port, to a scheme that is no web address, it
// fails before anything is sent there, so the second server never sees the request nor its
// bearer token. Within the origin the request goes on with its headers, a POST's body survives a
// 307 and becomes a GET on a 303, streams alike, and a loop stops after a bounded number of hops. A
// download of an address the user named may go on to another origin, without its credentials.
TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWithinTheRequestsOrigin) {
    test::HttpTestServer other;
    other.onPrefix("/", [](const test::RecordedRequest&, test::ServerReply& r) { r.body("elsewhere"); });
    const auto redirect = [&](const std::string& path, int status, const std::string& location) {
        server.on(path, [status, location](const test::RecordedRequest&, test::ServerReply& r) {
            r.status(status);
            r.header("Location", location);
            r.body("", "text/plain");
        });
    };
    const std::string ownPort = std::to_string(server.port());
    redirect("/to-other", 302, other.url("/landing"));
    redirect("/post-to-other", 307, other.url("/landing"));
    redirect("/to-https", 301, "https://127.0.0.1:" + ownPort + "/landing");
    redirect("/to-name", 302, "http://localhost:" + ownPort + "/landing");
    redirect("/to-file", 302, "file:///etc/passwd");
    redirect("/loop", 302, "/loop");
    const auto withToken = [](HttpRequest r) {
        r.headers.set("Authorization", "Bearer s3cret-token");
        return r;
    };
    struct Refused {
        const char* name;
        HttpRequest request;
    } refused[] = {
        {"GET to another port", withToken(HttpRequest::get("/to-other"))},
        {"POST to another port", withToken(HttpRequest::post("/post-to-other", {{"content", "x"}}))},
        {"to https on another port", withToken(HttpRequest::get("/to-https"))},
        {"to another host name", withToken(HttpRequest::get("/to-name"))},
        {"to a file", withToken(HttpRequest::get("/to-file"))},
    };
    for (auto& c : refused) {
        const auto failure = failureOf(client.send(c.request));
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->kind(), Kind::refusedRedirect) << c.name << ": " << failure->what();
        EXPECT_NE(std::string(failure->what()).find("redirected the request to another address"), std::string::npos)
            << failure->what();
        EXPECT_FALSE(failure->isNetworkFailure()) << c.name;
    }
    const auto streamed = failureOf(client.open(withToken(HttpRequest::get("/to-other"))));
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->kind(), Kind::refusedRedirect);
    EXPECT_EQ(other.requests().size(), 0u);

    const std::size_t before = server.requests().size();
    const auto loop = failureOf(client.send(HttpRequest::get("/loop")));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->kind(), Kind::refusedRedirect) << loop->what();
    EXPECT_EQ(server.requests().size() - before, 6u);  // the request and 5 hops

    server.on("/landing", [](const test::RecordedRequest& r, test::ServerReply& reply) {
        reply.json({{"method", r.method}, {"body", r.body}, {"auth", r.headers.get("Authorization").value_or("")}});
    });
    redirect("/here", 302, "/landing");
    redirect("/keep-post", 307, server.url("/landing"));
    redirect("/see-other", 303, "landing");
    const nlohmann::json sent{{"content", "x"}};
    const auto answer = [&](HttpRequest r) { return runUntilComplete(client.send(withToken(std::move(r)))).json(); };
    EXPECT_EQ(answer(HttpRequest::get("/here")),
              (nlohmann::json{{"method", "GET"}, {"body", ""}, {"auth", "Bearer s3cret-token"}}));
    EXPECT_EQ(answer(HttpRequest::post("/keep-post", sent)),
              (nlohmann::json{{"method", "POST"}, {"body", sent.dump()}, {"auth", "Bearer s3cret-token"}}));
    EXPECT_EQ(answer(HttpRequest::post("/see-other", sent)),
              (nlohmann::json{{"method", "GET"}, {"body", ""}, {"auth", "Bearer s3cret-token"}}));
    HttpStream stream = runUntilComplete(client.open(HttpRequest::get("/here")));
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(other.requests().size(), 0u);

    // A download the user named may go on to another origin, but without the credentials, and
    // still only to a web address.
    const auto elsewhere = [&](const char* path) {
        HttpRequest r = withToken(HttpRequest::get(path));
        r.followRedirectsElsewhere = true;
        return r;
    };
    EXPECT_EQ(runUntilComplete(client.send(elsewhere("/to-other"))).body, "elsewhere");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].headers.get("Authorization").has_value());
    const auto toFile = failureOf(client.send(elsewhere("/to-file")));
    ASSERT_TRUE(toFile);
    EXPECT_EQ(toFile->kind(), Kind::refusedRedirect);
}

// The fault: a hop to another origin dropped the request's Authorization and Cookie, but the
// client's default headers were added back on every hop, so a default Authorization or Cookie
// reached the other origin. Whatever carries them (the defaults, the request, both) and however
// the hops run (straight there, on within the other origin, back to the first one), no hop after
// the request's origin was left gets a credential; within the origin the defaults still go on.
TEST(HttpClientRedirectCredentialsTest, NoHopAfterLeavingTheOriginCarriesTheRequestsOrTheClientsCredentials) {
    test::HttpTestServer own;
    test::HttpTestServer other;
    const auto redirect = [](test::HttpTestServer& at, const std::string& path, const std::string& location) {
        at.on(path, [location](const test::RecordedRequest&, test::ServerReply& r) {
            r.status(302);
            r.header("Location", location);
            r.body("", "text/plain");
        });
    };
    for (test::HttpTestServer* s : {&own, &other})
        s->on("/landing", [](const test::RecordedRequest&, test::ServerReply& r) { r.body("image bytes"); });
    redirect(own, "/straight", other.url("/landing"));
    redirect(own, "/on-within-other", other.url("/next"));
    redirect(other, "/next", other.url("/landing"));
    redirect(own, "/there-and-back", other.url("/back"));
    redirect(other, "/back", own.url("/landing"));
    redirect(own, "/within-own", "/landing");

    HttpClient client(HttpClientOptions{
        .baseUrl = own.url("/"),
        .defaultHeaders = {{"Authorization", "Bearer default-token"}, {"Cookie", "sid=default"}, {"X-App", "kestrova"}}});
    const auto credentials = [](const test::RecordedRequest& r) {
        std::size_t n = 0;
        for (const char* name : {"Authorization", "Cookie", "Proxy-Authorization"}) n += r.headers.getAll(name).size();
        return n;
    };
    struct Case {
        const char* path;
        bool requestCredentials;  // the request sets its own Authorization and Cookie over the defaults
    } cases[] = {{"/straight", false}, {"/straight", true}, {"/on-within-other", false},
                 {"/on-within-other", true}, {"/there-and-back", false}, {"/there-and-back", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.requestCredentials ? " with the request's own" : " with the defaults"));
        const std::size_t ownBefore = own.requests().size();
        const std::size_t otherBefore = other.requests().size();
        HttpRequest request = HttpRequest::get(c.path);
        request.followRedirectsElsewhere = true;
        if (c.requestCredentials) {
            request.headers.set("Authorization", "Bearer request-token");
            request.headers.set("Cookie", "sid=request");
        }
        EXPECT_EQ(runUntilComplete(client.send(request)).body, "image bytes");
        // The first request goes to its own origin with everything it carries.
        ASSERT_GT(own.requests().size(), ownBefore);
        EXPECT_EQ(credentials(own.requests()[ownBefore]), 2u);
        ASSERT_GT(other.requests().size(), otherBefore);
        std::size_t elsewhere = 0;
        for (std::size_t i = otherBefore; i < other.requests().size(); ++i) {
            elsewhere += credentials(other.requests()[i]);
            EXPECT_EQ(other.requests()[i].headers.get("X-App"), "kestrova");  // only credentials stay behind
        }
        for (std::size_t i = ownBefore + 1; i < own.requests().size(); ++i) elsewhere += credentials(own.requests()[i]);
        EXPECT_EQ(elsewhere, 0u);
    }

    // A hop within the origin keeps the defaults.
    runUntilComplete(client.send(HttpRequest::get("/within-own")));
    const test::RecordedRequest& landed = own.requests().back();
    EXPECT_EQ(landed.path, "/landing");
    EXPECT_EQ(landed.headers.get("Authorization"), "Bearer default-token");
    EXPECT_EQ(landed.headers.get("Cookie"), "sid=default");
}
