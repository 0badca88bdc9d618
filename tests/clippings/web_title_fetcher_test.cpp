// Page titles from a real local server on 127.0.0.1 (opened through the test-only loopback
// setting): answers that give no title, the bounds on what is read (size, redirects, time), the
// refusal of the machine's own address without that setting, and pages in other character sets.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clippings/web_title_fetcher.hpp"
#include "platform/async.hpp"
#include "platform/http_error.hpp"
#include "platform/run.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

WebTitleFetcherOptions titleFetchLoopbackOptions() {
    WebTitleFetcherOptions o;
    o.allowLoopback = true;
    return o;
}

// The fetch's outcome: the title, or the failure's message and status.
struct WebTitleOutcome {
    std::optional<std::string> title;
    std::string message;
    std::optional<int> status;
};

WebTitleOutcome fetchTitleWith(WebTitleFetcher& fetcher, const std::string& url) {
    WebTitleOutcome out;
    try {
        out.title = runUntilComplete(fetcher.fetchTitle(url));
    } catch (const WebTitleFetchException& e) {
        out.message = e.message();
        out.status = e.statusCode();
    }
    return out;
}

class WebTitleFetcherTest : public ::testing::Test {
protected:
    WebTitleOutcome fetch(const std::string& path) { return fetchTitleWith(fetcher, server.url(path)); }

    test::HttpTestServer server;
    WebTitleFetcher fetcher{titleFetchLoopbackOptions()};
};

// A status other than 200 or an empty body taken as a page without title, a non-HTML download
// read, or the header the fetch announces itself with missing.
TEST_F(WebTitleFetcherTest, AnswersWithoutTitleFail) {
    server.on("/ok", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.body("<html><TITLE>Hello <b>big</b>\n world</TITLE></html>", "text/html; charset=utf-8");
    });
    server.on("/empty", [](const test::RecordedRequest&, test::ServerReply& r) { r.body("", "text/html"); });
    server.on("/untitled", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.body("<html><body>nothing</body></html>", "text/html");
    });
    server.on("/image", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.body("<title>not really</title>", "image/png");
    });
    server.on("/created", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.status(201);
        r.body("<title>made</title>", "text/html");
    });
    server.on("/server-error", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.status(500);
        r.body("<title>Internal error</title>", "text/html");
    });

    const struct {
        const char* path;
        std::optional<std::string> title;
        std::string message;
        std::optional<int> status;
    } cases[] = {
        {"/ok", "Hello big world", "", std::nullopt},
        {"/untitled", "", "", std::nullopt},
        {"/missing", std::nullopt, "Cannot access the website", 404},
        {"/server-error", std::nullopt, "Cannot access the website", 500},
        {"/created", std::nullopt, "Cannot access the website", 201},
        {"/empty", std::nullopt, "Empty response body", 200},
        {"/image", std::nullopt, "The page is not HTML", 200},
    };
    for (const auto& c : cases) {
        const WebTitleOutcome got = fetch(c.path);
        EXPECT_EQ(got.title, c.title) << c.path << ": " << got.message;
        EXPECT_EQ(got.message, c.message) << c.path;
        EXPECT_EQ(got.status, c.status) << c.path;
    }
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().headers.get("User-Agent"), "TitleFetcher/1.0");
}

// Without the loopback setting (the program's own configuration) the machine's own address must
// be refused before the request is written, so no local service ever sees it.
TEST_F(WebTitleFetcherTest, LoopbackIsRefusedWithoutTheSetting) {
    server.on("/ok", [](const test::RecordedRequest&, test::ServerReply& r) { r.body("<title>local</title>", "text/html"); });
    WebTitleFetcher strict;
    const WebTitleOutcome refused = fetchTitleWith(strict, server.url("/ok"));
    EXPECT_FALSE(refused.title);
    EXPECT_NE(refused.message.find("is not a public address"), std::string::npos) << refused.message;
    EXPECT_TRUE(server.requests().empty());
    // The same page with the setting.
    EXPECT_EQ(fetch("/ok").title, "local");
}

// A listening socket that never accepts by itself: what reached it waits in its queue, so after
// a fetch the queue tells whether the program completed a handshake with it.
class CountingListener {
public:
    explicit CountingListener(GSocketFamily family) {
        socket_ = g_socket_new(family, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(family);
        GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
        bound_ = socket_ && g_socket_bind(socket_, any, TRUE, nullptr) && g_socket_listen(socket_, nullptr);
        g_object_unref(any);
        g_object_unref(loopback);
        if (!bound_) return;
        g_socket_set_blocking(socket_, FALSE);
        GSocketAddress* local = g_socket_get_local_address(socket_, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
    }
    ~CountingListener() {
        if (socket_) g_object_unref(socket_);
    }
    bool bound() const { return bound_; }
    std::uint16_t port() const { return port_; }
    // Connections that reached the socket since the last call.
    int takeArrived() {
        int n = 0;
        while (GSocket* peer = g_socket_accept(socket_, nullptr, nullptr)) {
            g_object_unref(peer);
            ++n;
        }
        return n;
    }

private:
    GSocket* socket_ = nullptr;
    bool bound_ = false;
    std::uint16_t port_ = 0;
};

// The address check must come before connect(): a refused address (written as such, by name, or
// reached through a redirect from an allowed host) sees no handshake at all, and an open port
// gets the same answer as a closed one, so a link cannot probe the machine or its network.
TEST_F(WebTitleFetcherTest, ARefusedAddressIsNeverConnectedTo) {
    CountingListener v4(G_SOCKET_FAMILY_IPV4);
    CountingListener v6(G_SOCKET_FAMILY_IPV6);
    ASSERT_TRUE(v4.bound());
    ASSERT_TRUE(v6.bound());
    const std::string at4 = "http://127.0.0.1:" + std::to_string(v4.port()) + "/";
    const std::string at6 = "http://[::1]:" + std::to_string(v6.port()) + "/";
    const std::string byName = "http://localhost:" + std::to_string(v4.port()) + "/";
    const std::vector<std::string> targets{at4, at6, byName};
    for (std::size_t i = 0; i < targets.size(); ++i)
        server.on("/to/" + std::to_string(i), [target = targets[i]](const test::RecordedRequest&, test::ServerReply& r) {
            r.status(302);
            r.header("Location", target);
            r.body("", "text/html");
        });

    WebTitleFetcher strict;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string& target = targets[i];
        const WebTitleOutcome direct = fetchTitleWith(strict, target);
        EXPECT_FALSE(direct.title) << target;
        EXPECT_NE(direct.message.find("is not a public address"), std::string::npos) << target << ": " << direct.message;
        const WebTitleOutcome redirected =
            fetch("/to/" + std::to_string(i));
        EXPECT_FALSE(redirected.title) << target;
        EXPECT_NE(redirected.message.find("is not a public address"), std::string::npos)
            << target << ": " << redirected.message;
    }
    EXPECT_EQ(v4.takeArrived(), 0);
    EXPECT_EQ(v6.takeArrived(), 0);
    EXPECT_EQ(server.requests().size(), 3u);  // the three redirects, from the allowed server

    // A closed port answers exactly like the open one.
    const std::string closed = "127.0.0.1:" + std::to_string(test::unusedPort());
    EXPECT_EQ(fetchTitleWith(strict, "http://" + closed + "/").message,
              closed + " is not a public address");
    EXPECT_EQ(fetchTitleWith(strict, at4).message,
              "127.0.0.1:" + std::to_string(v4.port()) + " is not a public address");

    // The count itself works: a plain connection is seen.
    GSocketClient* client = g_socket_client_new();
    GSocketConnection* plain = g_socket_client_connect_to_host(client, "127.0.0.1", v4.port(), nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(v4.takeArrived(), 1);
    g_object_unref(plain);
    g_object_unref(client);
}

// Redirects followed without a limit (a loop never ends), relative locations resolved wrongly,
// or a redirect to another scheme followed.
TEST_F(WebTitleFetcherTest, RedirectsAreFollowedByHandWithinTheLimit) {
    server.onPrefix("/hop/", [](const test::RecordedRequest& q, test::ServerReply& r) {
        const int left = std::stoi(q.path.substr(5));
        if (left == 0) return r.body("<title>arrived</title>", "text/html");
        r.status(left % 2 ? 302 : 301);
        r.header("Location", "/hop/" + std::to_string(left - 1));
        r.body("", "text/html");
    });
    server.on("/to-file", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.status(302);
        r.header("Location", "file:///etc/passwd");
        r.body("", "text/html");
    });
    server.on("/no-location", [](const test::RecordedRequest&, test::ServerReply& r) {
        r.status(307);
        r.body("", "text/html");
    });

    EXPECT_EQ(fetch("/hop/5").title, "arrived");
    EXPECT_EQ(server.requests().size(), 6u);
    const WebTitleOutcome tooMany = fetch("/hop/6");
    EXPECT_EQ(tooMany.message, "Too many redirects");
    EXPECT_EQ(server.requests().size(), 12u);
    EXPECT_EQ(fetch("/to-file").message, "Redirected to an address that is not a web page");
    const WebTitleOutcome bare = fetch("/no-location");
    EXPECT_EQ(bare.message, "Cannot access the website");
    EXPECT_EQ(bare.status, 307);
}

// A page whose server keeps sending must not be read forever (or into memory): reading ends at
// the cap, and as soon as the title has ended.
TEST_F(WebTitleFetcherTest, ReadingStopsAtTheCapAndAfterTheTitle) {
    std::shared_ptr<test::ServerStream> endless;
    server.on("/endless", [&](const test::RecordedRequest&, test::ServerReply& r) {
        endless = r.stream(200, "text/html");
        endless->write("<html><head>");
    });
    std::shared_ptr<test::ServerStream> titled;
    server.on("/titled-then-silent", [&](const test::RecordedRequest&, test::ServerReply& r) {
        titled = r.stream(200, "text/html");
        titled->write("<html><head><title>Early</title>");
    });
    Timer feeder = Timer::periodic(5ms, [&] {
        if (endless && endless->open()) endless->write(std::string(16 * 1024, 'x'));
    });

    WebTitleFetcherOptions capped = titleFetchLoopbackOptions();
    capped.maxBodyBytes = 256 * 1024;
    capped.stepTimeout = 3s;
    WebTitleFetcher small(capped);
    const WebTitleOutcome atCap = fetchTitleWith(small, server.url("/endless"));
    EXPECT_EQ(atCap.title, "") << atCap.message;
    EXPECT_TRUE(test::runLoopUntil([&] { return !endless->open(); }));

    const WebTitleOutcome early = fetchTitleWith(small, server.url("/titled-then-silent"));
    EXPECT_EQ(early.title, "Early") << early.message;
}

// A server that never answers, or one that drips bytes slower than the deadline but faster than
// the silence limit, must end in a time-out rather than hold the pass.
TEST_F(WebTitleFetcherTest, SlowServersTimeOut) {
    server.on("/hang", [](const test::RecordedRequest&, test::ServerReply& r) { r.hang(); });
    std::shared_ptr<test::ServerStream> drip;
    server.on("/drip", [&](const test::RecordedRequest&, test::ServerReply& r) {
        drip = r.stream(200, "text/html");
        drip->write("<title>");
    });
    Timer dripper = Timer::periodic(50ms, [&] {
        if (drip && drip->open()) drip->write("x");
    });

    WebTitleFetcherOptions quick = titleFetchLoopbackOptions();
    quick.stepTimeout = 300ms;
    quick.deadline = 5s;
    WebTitleFetcher stepLimited(quick);
    EXPECT_EQ(fetchTitleWith(stepLimited, server.url("/hang")).message, "Request timed out");

    quick.stepTimeout = 2s;
    quick.deadline = 600ms;
    WebTitleFetcher deadlineLimited(quick);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetchTitleWith(deadlineLimited, server.url("/drip")).message, "Request timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A GBK page read as UTF-8 gives replacement characters instead of its title.
TEST_F(WebTitleFetcherTest, TitlesOfPagesInOtherCharacterSets) {
    const std::string gbk = "\xd6\xd0\xce\xc4\xb1\xea\xcc\xe2";  // 中文标题
    server.on("/header", [&](const test::RecordedRequest&, test::ServerReply& r) {
        r.body("<title>" + gbk + "</title>", "text/html; charset=GBK");
    });
    server.on("/meta", [&](const test::RecordedRequest&, test::ServerReply& r) {
        r.body("<head><meta charset=\"gbk\"><title>" + gbk + " &amp; more</title>", "text/html");
    });
    EXPECT_EQ(fetch("/header").title, "中文标题");
    EXPECT_EQ(fetch("/meta").title, "中文标题 & more");
}

// A certificate nobody vouches for must give its own message, not a generic connection failure.
// The certificate is a self-signed one for 127.0.0.1, made for this test only.
constexpr const char* kTitleFetchSelfSignedPem =
"-----BEGIN CERTIFICATE-----\n"
"MIIBkDCCATagAwIBAgIUKamGj1N6yv1nelVYd2IgnZXHJLAwCgYIKoZIzj0EAwIw\n"
"FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjE1NTczOVoYDzIxMjYxMTIy\n"
"MTU1NzM5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
"PQMBBwNCAARD1DJwTxw7sm3aoAdvEroK7IZvXrDQrYIAoPcZ92Wly+FCgbCzx5kx\n"
"byCoqhalE2HCtP66Z2GoVgxyPO6YvzfMo2QwYjAdBgNVHQ4EFgQUIh9KukG8VMLc\n"
"ffT2UJ3Nxuuqf+8wHwYDVR0jBBgwFoAUIh9KukG8VMLcffT2UJ3Nxuuqf+8wDwYD\n"
"VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
"IQCFxqcJVzLXjJwVBfn5BIqKa7aI/Y6tf+gFcsk6hTszDQIgMSqjt5D9pdPDmrEm\n"
"sJOoY27UPdzbMLOtNQ0DZcNJXQ8=\n"
"-----END CERTIFICATE-----\n"
"-----BEGIN PRIVATE KEY-----\n"
"MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgHuhSNFHvOlHSZNWm\n"
"Jsc+qF6hX6wyAIhWvM9BswVXlwehRANCAARD1DJwTxw7sm3aoAdvEroK7IZvXrDQ\n"
"rYIAoPcZ92Wly+FCgbCzx5kxbyCoqhalE2HCtP66Z2GoVgxyPO6YvzfM\n"
"-----END PRIVATE KEY-----\n";

TEST_F(WebTitleFetcherTest, AnUntrustedCertificateHasItsOwnMessage) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_pem(kTitleFetchSelfSignedPem, -1, &error);
    ASSERT_TRUE(cert) << (error ? error->message : "");
    SoupServer* tls = soup_server_new("tls-certificate", cert, nullptr);
    soup_server_add_handler(
        tls, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
            soup_server_message_set_status(msg, 200, nullptr);
            soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, "<title>t</title>", 16);
        },
        nullptr, nullptr);
    ASSERT_TRUE(soup_server_listen_local(
        tls, 0, static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY), &error))
        << (error ? error->message : "");
    GSList* uris = soup_server_get_uris(tls);
    const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    const WebTitleOutcome got = fetchTitleWith(fetcher, "https://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(got.message, "Certificate validation failed");
    soup_server_disconnect(tls);
    g_object_unref(tls);
    g_object_unref(cert);
}

// Each kind of client failure words its message as the clippings expect.
TEST(WebTitleFetcherErrorsTest, ClientErrorsMapToTheirMessages) {
    using K = HttpError::Kind;
    const struct {
        K kind;
        const char* message;
    } cases[] = {
        {K::connectTimeout, "Request timed out"},
        {K::sendTimeout, "Request timed out"},
        {K::receiveTimeout, "Request timed out"},
        {K::connection, "Connection failed"},
        {K::badCertificate, "Certificate validation failed"},
    };
    for (const auto& c : cases) {
        const WebTitleFetchException e = WebTitleFetcher::mapClientError(HttpError::failure(c.kind, "example.com"));
        EXPECT_EQ(e.message(), c.message) << HttpError::kindName(c.kind);
        EXPECT_EQ(e.statusCode(), std::nullopt);
    }
    const HttpError refused = HttpError::failure(K::refusedPeer, "example.com");
    EXPECT_EQ(WebTitleFetcher::mapClientError(refused).message(), refused.what());
    EXPECT_EQ(WebTitleFetchException("Cannot access the website", 404).toString(),
              "WebTitleFetchException(Cannot access the website, 404)");
    EXPECT_EQ(WebTitleFetchException("Request timed out").toString(), "WebTitleFetchException(Request timed out, null)");
}

}  // namespace
