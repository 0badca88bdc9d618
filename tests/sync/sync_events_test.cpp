// The event loop of the sync client against the test sync service: events cut across pieces and
// line endings, the reconnect delays on a fake clock, the refresh on a 401 of the stream,
// "server_shutdown", and callbacks run one at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event_loop.hpp"
#include "support/test_env.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;

namespace {

class SyncEventsTest : public SyncServersFixture {
protected:
    // Starts the loop with callbacks that count the two events.
    Job listen(SyncApiClient& client) {
        SyncApiClient::EventCallback onForce = [this](SyncApiClient) -> Task<void> {
            ++forced;
            co_return;
        };
        SyncApiClient::EventCallback onSync = [this](SyncApiClient) -> Task<void> {
            ++required;
            co_return;
        };
        return start(client.listenEvents(onForce, onSync), [this](Result<void> r) {
            ended = true;
            endError = r.error();
        });
    }

    int forced = 0;
    int required = 0;
    bool ended = false;
    std::exception_ptr endError;
};

TEST_F(SyncEventsTest, EventsCutAcrossPiecesAndLineEndingsAreReadWhole) {
    struct Case {
        const char* what;
        const char* ending;
        bool split;
    };
    const std::vector<Case> cases{
        {"LF", "\n", false},          {"CRLF", "\r\n", false},     {"lone CR", "\r", false},
        {"LF, split", "\n", true},    {"CRLF, split", "\r\n", true}, {"lone CR, split", "\r", true},
    };
    for (const auto& c : cases) {
        sync.setLineEnding(c.ending);
        sync.setSplitPieces(c.split);
        SyncApiClient client(config());
        required = 0;
        ended = false;
        Job job = listen(client);
        ASSERT_TRUE(runLoopUntil([&] { return client.eventsConnected() && sync.openStreams() == 1; })) << c.what;
        sync.sendEvent("sync_required");
        EXPECT_TRUE(runLoopUntil([&] { return required == 1; })) << c.what;
        // Nothing more arrives: the one event was raised once.
        runLoopUntil([] { return false; }, 100ms);
        EXPECT_EQ(required, 1) << c.what;
        EXPECT_TRUE(client.eventsConnected()) << c.what;
        client.stopEvents();
        EXPECT_TRUE(runLoopUntil([&] { return ended; })) << c.what;
        EXPECT_EQ(endError, nullptr) << c.what;
        sync.endStreams();
    }
}

TEST_F(SyncEventsTest, AnUploadRaisesSyncRequiredOnTheAccountsOtherStreams) {
    SyncApiClient listener(config("client-b"));
    Job job = listen(listener);
    ASSERT_TRUE(runLoopUntil([&] { return sync.openStreams() == 1; }));
    SyncApiClient uploader(config("client-a"));
    const UploadResponse up =
        awaitOnLoop(uploader.postDelta({UploadChange{"planInfos", "add", Uuid::generate(), nlohmann::ordered_json::object(), 0}}));
    ASSERT_TRUE(up.success);
    EXPECT_TRUE(runLoopUntil([&] { return required == 1; }));
    EXPECT_EQ(forced, 0);
    listener.stopEvents();
    EXPECT_TRUE(runLoopUntil([&] { return ended; }));
}

TEST_F(SyncEventsTest, ServerShutdownEndsTheLoopForGood) {
    SyncApiClient client(config());
    Job job = listen(client);
    ASSERT_TRUE(runLoopUntil([&] { return client.eventsConnected(); }));
    sync.sendEvent("force_full_download");
    sync.shutdownStreams();
    ASSERT_TRUE(runLoopUntil([&] { return ended; }));
    EXPECT_EQ(endError, nullptr);
    EXPECT_EQ(forced, 1);
    EXPECT_FALSE(client.eventsConnected());
    EXPECT_TRUE(client.eventsStopped());

    const std::size_t asked = sync.requestsTo("/v1/events/").size();
    ended = false;
    Job again = listen(client);
    EXPECT_TRUE(runLoopUntil([&] { return ended; }, 1s));
    EXPECT_EQ(sync.requestsTo("/v1/events/").size(), asked);
}

// The next event is read only after the callback of the one before has finished.
TEST_F(SyncEventsTest, CallbacksRunOneAfterTheOther) {
    SyncApiClient client(config());
    std::vector<std::string> trace;
    SyncApiClient::EventCallback onForce = [&](SyncApiClient) -> Task<void> {
        trace.push_back("force start");
        co_await nextTurn();
        trace.push_back("force end");
    };
    SyncApiClient::EventCallback onSync = [&](SyncApiClient) -> Task<void> {
        trace.push_back("sync start");
        for (int i = 0; i < 5; ++i) co_await nextTurn();
        trace.push_back("sync end");
    };
    Job job = start(client.listenEvents(onForce, onSync), [&](Result<void>) { ended = true; });
    ASSERT_TRUE(runLoopUntil([&] { return sync.openStreams() == 1; }));
    sync.sendEvent("sync_required");
    sync.sendEvent("force_full_download");
    ASSERT_TRUE(runLoopUntil([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace, (std::vector<std::string>{"sync start", "sync end", "force start", "force end"}));
    client.stopEvents();
    EXPECT_TRUE(runLoopUntil([&] { return ended; }));
}

// Attempts answered 503 are spaced 1, 2, 4, 8, 16, 30, 30 s; an open stream resets the delay.
TEST_F(SyncEventsTest, ReconnectDelaysDoubleUpTo30SecondsAndResetAfterAReply) {
    FakeClockScope fakeTime;
    FakeClock& clock = fakeTime.clock();
    std::vector<WallTime> attempts;
    sync.setEventsStatus(503);
    SyncApiClient client(config());
    // Watch the attempts through the request log's growth.
    Job job = listen(client);
    const auto waitAttempt = [&](std::size_t n) {
        const bool arrived = runLoopUntil([&] { return sync.requestsTo("/v1/events/").size() == n; });
        attempts.push_back(clock.now());
        // The failure is handled once only the reconnect wait is pending.
        return arrived && runLoopUntil([&] { return clock.pendingTimers() == 1; });
    };
    for (std::size_t n = 1; n <= 8; ++n) {
        ASSERT_TRUE(waitAttempt(n)) << n;
        EXPECT_FALSE(client.eventsConnected());
        if (n < 8) clock.advanceToNextTimer();
    }
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < attempts.size(); ++i)
        gaps.push_back(std::chrono::duration_cast<std::chrono::seconds>(attempts[i] - attempts[i - 1]).count());
    EXPECT_EQ(gaps, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 30, 30}));

    // The next attempt gets a stream; once it ends, the wait is 1 s again.
    sync.setEventsStatus(std::nullopt);
    clock.advanceToNextTimer();
    ASSERT_TRUE(runLoopUntil([&] { return client.eventsConnected(); }));
    const WallTime opened = clock.now();
    sync.endStreams();
    ASSERT_TRUE(runLoopUntil([&] { return !client.eventsConnected() && clock.pendingTimers() == 1; }));
    clock.advanceToNextTimer();
    ASSERT_TRUE(runLoopUntil([&] { return sync.requestsTo("/v1/events/").size() == 10; }));
    EXPECT_EQ(clock.now() - opened, std::chrono::seconds(1));
    client.stopEvents();
    sync.endStreams();
    runLoopUntil([&] { return clock.pendingTimers() == 1; });
    clock.advanceToNextTimer();
    EXPECT_TRUE(runLoopUntil([&] { return ended; }));
}

// A 401 on the stream refreshes the token; the stream request is not resent, and the loop
// reconnects after its delay with the new token.
TEST_F(SyncEventsTest, A401OnTheStreamRefreshesAndReconnectsWithTheNewToken) {
    FakeClockScope fakeTime;
    accounts.expireAccessTokens();
    SyncApiClient client(config());
    Job job = listen(client);
    ASSERT_TRUE(runLoopUntil([&] { return refreshes == 1 && fakeTime.clock().pendingTimers() == 1; }));
    EXPECT_EQ(sync.requestsTo("/v1/events/").size(), 1u);
    fakeTime.clock().advanceToNextTimer();
    ASSERT_TRUE(runLoopUntil([&] { return client.eventsConnected(); }));
    const auto asked = sync.requestsTo("/v1/events/");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].headers.get("Authorization"), "Bearer " + access);
    EXPECT_NE(asked[0].headers.get("Authorization"), asked[1].headers.get("Authorization"));
    EXPECT_EQ(refreshes, 1);
    client.stopEvents();
    EXPECT_TRUE(runLoopUntil([&] { return ended; }));
}

}  // namespace
