// Streamed answer bodies from a real SoupServer on 127.0.0.1: pieces and server-sent events
// arrive as the server writes them, lines are cut across pieces, and a stream can be stopped or
// time out while a read waits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/errors.hpp"
#include "platform/http_client.hpp"
#include "platform/run.hpp"
#include "platform/sse_parser.hpp"
#include "support/test_http_server.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using Kind = HttpError::Kind;

namespace {

class HttpStreamTest : public ::testing::Test {
protected:
    HttpStreamTest() {
        server.on("/events", [this](const test::RecordedRequest&, test::ServerReply& reply) {
            serverSide = reply.stream();
            if (!firstWrite.empty()) serverSide->write(firstWrite);
        });
    }
    HttpRequest eventsRequest() {
        HttpRequest r = HttpRequest::get("/events");
        r.headers.set("Accept", "text/event-stream");
        // A stream that is not delivered piece by piece shows as a failure, not a hang.
        r.idleTimeout = 2s;
        return r;
    }

    test::HttpTestServer server;
    HttpClient client{HttpClientOptions{.baseUrl = server.url("/")}};
    std::shared_ptr<test::ServerStream> serverSide;
    std::string firstWrite;
};

}  // namespace

// Events must reach the reader while the stream is open, each before the server writes the next,
// in order; the end of the body must end the reading.
TEST_F(HttpStreamTest, EventsArriveInOrderAsWritten) {
    firstWrite = "event: sync_required\n\n";
    // Written only once the previous event has arrived; an event split inside a character.
    std::vector<std::vector<std::string>> next = {
        {": keep-alive\n", "data: caf\xC3", "\xA9\r\n\r\n"},
        {"id: 7\nevent: server_shutdown\ndata: a\ndata: b\n\n"},
    };
    auto body = [&]() -> Task<std::vector<SseEvent>> {
        HttpStream stream = co_await client.open(eventsRequest());
        EXPECT_EQ(stream.status(), 200);
        EXPECT_EQ(stream.headers().get("Content-Type"), "text/event-stream");
        SseParser parser;
        std::vector<SseEvent> got;
        while (auto piece = co_await stream.read()) {
            for (auto& e : parser.feed(*piece)) {
                got.push_back(e);
                if (got.size() <= next.size()) {
                    for (const auto& p : next[got.size() - 1]) serverSide->write(p);
                } else {
                    serverSide->end();
                }
            }
        }
        co_return got;
    };
    auto events = runUntilComplete(body());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (SseEvent{"sync_required", "", ""}));
    EXPECT_EQ(events[1], (SseEvent{"message", "caf\xC3\xA9", ""}));
    EXPECT_EQ(events[2], (SseEvent{"server_shutdown", "a\nb", "7"}));
}

// Lines must be cut at line feeds across pieces (CR dropped), the last line given without one,
// and an endless line refused instead of held in memory.
TEST_F(HttpStreamTest, LinesAcrossPiecesAndTheLineLimit) {
    firstWrite = "first\r\nsec";
    auto body = [&]() -> Task<std::vector<std::string>> {
        HttpStream stream = co_await client.open(eventsRequest());
        std::vector<std::string> lines;
        lines.push_back(*co_await stream.readLine());
        serverSide->write("ond\n\nla");
        serverSide->write("st");
        serverSide->end();
        while (auto line = co_await stream.readLine()) lines.push_back(*line);
        co_return lines;
    };
    EXPECT_EQ(runUntilComplete(body()), (std::vector<std::string>{"first", "second", "", "last"}));

    firstWrite = std::string(300, 'x');
    auto tooLong = [&]() -> Task<void> {
        HttpStream stream = co_await client.open(eventsRequest());
        co_await stream.readLine(256);
    };
    EXPECT_THROW(runUntilComplete(tooLong()), FormatError);
}

// Closing a stream while a read waits must wake that read as cancelled and drop the connection;
// a silent stream must fail the waiting read with a receive time-out.
TEST_F(HttpStreamTest, StoppedOrSilentStreamEndsTheWaitingRead) {
    std::optional<HttpStream> stream;
    auto opening = [&]() -> Task<void> { stream.emplace(co_await client.open(eventsRequest())); };
    runUntilComplete(opening());
    std::optional<Result<std::optional<std::string>>> read;
    Job reader = start(stream->read(), [&](Result<std::optional<std::string>> r) { read.emplace(std::move(r)); });
    ASSERT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 1; }));
    stream.reset();
    ASSERT_TRUE(test::runLoopUntil([&] { return read.has_value(); }));
    try {
        read->take();
        ADD_FAILURE() << "the read did not fail";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), Kind::cancelled) << e.what();
    }
    EXPECT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 0; }));

    auto silent = [&]() -> Task<void> {
        HttpRequest r = eventsRequest();
        r.idleTimeout = 300ms;
        HttpStream s = co_await client.open(r);
        co_await s.read();
    };
    auto begun = std::chrono::steady_clock::now();
    try {
        runUntilComplete(silent());
        ADD_FAILURE() << "the silent stream did not time out";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), Kind::receiveTimeout) << e.what();
    }
    // Far below the default idle time-out: the request's own one decided.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
}

// Cancelling the job that awaits a read must drop the connection without resuming the frame.
TEST_F(HttpStreamTest, CancellingTheReaderJobDropsTheStream) {
    bool finished = false;
    auto body = [&]() -> Task<void> {
        HttpStream stream = co_await client.open(eventsRequest());
        co_await stream.read();
        finished = true;
    };
    Job job = start(body(), [&](Result<void>) { finished = true; });
    ASSERT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 1; }));
    test::runLoopUntil([] { return false; }, 50ms);
    job.cancel();
    EXPECT_TRUE(test::runLoopUntil([&] { return server.openAnswers() == 0; }));
    EXPECT_FALSE(finished);
}
