// The sync engine's passes on the loop's fake clock: the four skips in their order with their log
// lines, the probe throttle while the service counts as unreachable, how each outcome of the two
// halves ends a pass (state, log, reachability), network errors against other exceptions, and
// the scheduling loop that turns a burst of triggers into at most two passes.
//
// The two halves of a pass are handed in here, so each outcome can be produced on demand; the
// halves themselves are tested against the real servers in the scenario tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "platform/async.hpp"
#include "platform/http_error.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_state_notifier.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;

namespace {

// What the handed-in halves answer, and what they saw.
struct ScriptedHalves {
    UploadResponse up = UploadResponse::nothingToSend();
    DownloadResponse down = succeeded();
    static DownloadResponse succeeded() {
        DownloadResponse d;
        d.success = true;
        return d;
    }
    std::function<void()> throwInUpload;
    // Runs before the upload answers, as the check of what may leave the device does.
    std::function<Task<void>(AppDatabase&)> beforeAnswer;
    Duration uploadTakes{0};
    bool holdUpload = false;
    int uploads = 0;
    int downloads = 0;
    std::vector<std::int64_t> uploadStarts;
};

SyncEngine::Steps scriptedSteps(std::shared_ptr<ScriptedHalves> h) {
    SyncEngine::Steps steps;
    steps.upload = [h](AppDatabase& db, SyncApiClient, PreferenceStore&, UserPrefStore*, Logger*,
                       const SecHelper*) -> Task<UploadResponse> {
        ++h->uploads;
        h->uploadStarts.push_back(nowEpochMs());
        if (h->uploadTakes > Duration(0)) co_await sleepFor(h->uploadTakes);
        while (h->holdUpload) co_await sleepFor(10ms);
        if (h->throwInUpload) h->throwInUpload();
        if (h->beforeAnswer) co_await h->beforeAnswer(db);
        co_return h->up;
    };
    steps.download = [h](AppDatabase&, SyncApiClient, PreferenceStore&, UserPrefStore*, Logger*,
                         const SecHelper*) -> Task<DownloadResponse> {
        ++h->downloads;
        co_return h->down;
    };
    return steps;
}

class SyncEngineTest : public ::testing::Test {
protected:
    SyncEngineTest()
        : dir(freshDir("engine")),
          prefs(std::make_shared<PreferenceStore>(dir / "prefs.json")),
          db(AppDatabase::forPath(dir / "kestrova.db")),
          halves(std::make_shared<ScriptedHalves>()),
          engine(prefs, *db, state, nullptr, &Logger::instance(), {}, scriptedSteps(halves)),
          client(SyncApiClientConfig{.baseUrl = "http://127.0.0.1:9/", .clientId = "client-a", .appId = "app"}) {
        Logger::instance().setLevel(LogLevel::debug);
        Logger::instance().clearRecent();
        // The clock starts far from the epoch, so the first pass is never "too frequent".
    }
    ~SyncEngineTest() override { Logger::instance().setLevel(LogLevel::warning); }

    SyncEngine::PassResult pass() { return runUntilComplete(engine.syncOnce(client)); }

    static std::vector<std::string> logged() {
        std::vector<std::string> out;
        for (const LogEntry& e : Logger::instance().recent()) out.push_back(e.message);
        return out;
    }
    static bool loggedLine(const std::string& line) {
        const auto all = logged();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    FakeClockScope time;
    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> prefs;
    std::unique_ptr<AppDatabase> db;
    SyncStateNotifier state;
    std::shared_ptr<ScriptedHalves> halves;
    SyncEngine engine;
    SyncApiClient client;
};

// A paused or closed connection must stop a pass before anything else, silently; a skipped pass
// must not move the last start.
TEST_F(SyncEngineTest, PausedOrClosedSkipsWithoutALogLine) {
    for (auto stop : {+[](SyncStateNotifier& s) { s.pause(); }, +[](SyncStateNotifier& s) { s.close(); }}) {
        SyncStateNotifier stopped;
        stop(stopped);
        SyncEngine e(prefs, *db, stopped, nullptr, &Logger::instance(), {}, scriptedSteps(halves));
        Logger::instance().clearRecent();
        EXPECT_FALSE(runUntilComplete(e.syncOnce(client)).has_value());
        EXPECT_TRUE(logged().empty());
        EXPECT_EQ(e.lastStartMs(), 0);
    }
    EXPECT_EQ(halves->uploads, 0);
}

// A second pass while one runs would upload the same rows twice.
TEST_F(SyncEngineTest, APassWhileOneRunsIsSkippedAsInFlight) {
    halves->holdUpload = true;
    std::optional<Result<SyncEngine::PassResult>> first;
    Job running = start(engine.syncOnce(client), [&](Result<SyncEngine::PassResult> r) { first.emplace(std::move(r)); });
    EXPECT_TRUE(engine.inFlight());
    EXPECT_FALSE(pass().has_value());
    EXPECT_TRUE(loggedLine("Skip sync: in flight"));
    halves->holdUpload = false;
    auto waitFirst = [&]() -> Task<void> {
        while (!first) co_await sleepFor(10ms);
    };
    runUntilComplete(waitFirst());
    EXPECT_TRUE(first->take().has_value());
    EXPECT_FALSE(engine.inFlight());
    EXPECT_EQ(halves->uploads, 1);
}

// Passes closer than 3 s apart are refused; at exactly 3 s the next one runs.
TEST_F(SyncEngineTest, PassesCloserThanThreeSecondsAreTooFrequent) {
    ASSERT_TRUE(pass().has_value());
    const std::int64_t firstStart = engine.lastStartMs();
    EXPECT_EQ(firstStart, nowEpochMs());
    time.clock().advance(2s);
    EXPECT_FALSE(pass().has_value());
    EXPECT_TRUE(loggedLine("Skip sync: too frequent"));
    EXPECT_EQ(engine.lastStartMs(), firstStart);
    time.clock().advance(999ms);
    EXPECT_FALSE(pass().has_value());
    time.clock().advance(1ms);
    EXPECT_TRUE(pass().has_value());
    EXPECT_EQ(halves->uploads, 2);
}

// While the service counts as unreachable, one probe per 30 s at most; the check time is stored
// at the check, even when the probe then fails.
TEST_F(SyncEngineTest, UnreachableServiceIsProbedAtMostEveryThirtySeconds) {
    struct Case {
        std::optional<std::int64_t> lastCheckAgoMs;
        bool probes;
    };
    const Case cases[] = {{std::nullopt, true}, {30000, false}, {30001, true}, {5000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastCheckAgoMs ? std::to_string(*c.lastCheckAgoMs) : "absent");
        time.clock().advance(10s);  // out of the 3 s spacing of the previous case
        (void)prefs->setBool(SyncEngine::kReachableKey, false);
        if (c.lastCheckAgoMs) (void)prefs->setInt(SyncEngine::kLastCheckKey, nowEpochMs() - *c.lastCheckAgoMs);
        else (void)prefs->remove(SyncEngine::kLastCheckKey);
        halves->up = UploadResponse::failure("upload refused");
        Logger::instance().clearRecent();
        const int before = halves->uploads;
        const auto result = pass();
        EXPECT_EQ(result.has_value(), c.probes);
        EXPECT_EQ(halves->uploads - before, c.probes ? 1 : 0);
        EXPECT_EQ(loggedLine("Skip sync: server unreachable"), !c.probes);
        if (c.probes) {
            EXPECT_EQ(prefs->getInt(SyncEngine::kLastCheckKey), nowEpochMs());
        }
        // A failed probe leaves the service unreachable.
        EXPECT_EQ(prefs->getBool(SyncEngine::kReachableKey), false);
    }
}

// Only a fully successful probe makes the service reachable again, and the state says connected
// before it says completed.
TEST_F(SyncEngineTest, ASuccessfulProbeStoresReachableAndConnectsBeforeCompleting) {
    (void)prefs->setBool(SyncEngine::kReachableKey, false);
    std::vector<std::pair<SyncRunStatus, SyncConnectionState>> seen;
    state.addListener([&] { seen.emplace_back(state.runStatus(), state.connection()); });
    state.setDisconnected();
    ASSERT_TRUE(pass().has_value());
    EXPECT_EQ(prefs->getBool(SyncEngine::kReachableKey), true);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), std::make_pair(SyncRunStatus::completed, SyncConnectionState::connected));
    EXPECT_TRUE(loggedLine("Sync success"));
}

// How each answer of the halves ends the pass: an upload failure never downloads, a download
// failure is reported, and an answer that asks for a full transfer is a failure too, since
// nothing was synchronised.
TEST_F(SyncEngineTest, EachOutcomeOfTheHalvesEndsThePassItsWay) {
    struct Case {
        const char* name;
        UploadResponse up;
        bool downloadSucceeds;
        bool downloadResets;
        int downloads;
        SyncRunStatus status;
        const char* line;
    };
    const Case cases[] = {
        {"upload fails", UploadResponse::failure("boom"), true, false, 0, SyncRunStatus::failed, "upload failed"},
        {"download fails", UploadResponse::nothingToSend(), false, false, 1, SyncRunStatus::failed, "download failed"},
        {"no upload baseline", UploadResponse::noUploadBaseline(), true, false, 1, SyncRunStatus::failed,
         "Sync needs a full upload or download"},
        {"no download cursor", UploadResponse::nothingToSend(), true, true, 1, SyncRunStatus::failed,
         "Sync needs a full upload or download"},
        {"both succeed", UploadResponse::nothingToSend(), true, false, 1, SyncRunStatus::completed, "Sync success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        time.clock().advance(10s);
        halves->up = c.up;
        halves->down = c.downloadResets ? DownloadResponse::noDownloadCursor()
                                        : (c.downloadSucceeds ? ScriptedHalves::succeeded() : DownloadResponse::failure("gone"));
        halves->downloads = 0;
        Logger::instance().clearRecent();
        const auto result = pass();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(halves->downloads, c.downloads);
        EXPECT_EQ(state.runStatus(), c.status);
        EXPECT_TRUE(loggedLine(c.line)) << testing::PrintToString(logged());
        EXPECT_EQ(loggedLine("Sync success"), c.status == SyncRunStatus::completed);
        EXPECT_TRUE(loggedLine("Sync start"));
        EXPECT_EQ(result->second, c.up);
        if (c.downloads == 0) {
            EXPECT_EQ(result->first, DownloadResponse::uploadFailed());
        }
        EXPECT_FALSE(engine.inFlight());
        // No answer of the service makes it unreachable.
        EXPECT_EQ(prefs->getBool(SyncEngine::kReachableKey), std::nullopt);
    }
}

TEST(SyncNetworkErrorTest, OnlyUnreachableKindsCount) {
    struct Case {
        std::exception_ptr error;
        bool network;
    };
    const auto http = [](HttpError::Kind k) { return std::make_exception_ptr(HttpError::failure(k, "127.0.0.1")); };
    const Case cases[] = {
        {http(HttpError::Kind::connection), true},
        {http(HttpError::Kind::connectTimeout), true},
        {http(HttpError::Kind::unknown), true},
        {http(HttpError::Kind::receiveTimeout), false},
        {http(HttpError::Kind::cancelled), false},
        {std::make_exception_ptr(std::system_error(ECONNREFUSED, std::system_category())), true},
        {std::make_exception_ptr(std::system_error(ENETUNREACH, std::generic_category())), true},
        {std::make_exception_ptr(std::system_error(ENOENT, std::system_category())), false},
        {std::make_exception_ptr(std::runtime_error("database is locked")), false},
        {nullptr, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(isSyncNetworkError(cases[i].error), cases[i].network) << i;
}

// A network error ends the pass quietly and marks the service unreachable; any other error
// reaches the caller and leaves reachability alone. Neither leaves the engine in flight.
TEST_F(SyncEngineTest, NetworkErrorsMarkTheServiceUnreachableOthersPropagate) {
    halves->throwInUpload = [] { throw std::system_error(ECONNRESET, std::system_category()); };
    state.setConnected();
    EXPECT_FALSE(pass().has_value());
    EXPECT_EQ(prefs->getBool(SyncEngine::kReachableKey), false);
    EXPECT_EQ(state.connection(), SyncConnectionState::disconnected);
    EXPECT_EQ(state.runStatus(), SyncRunStatus::failed);
    EXPECT_TRUE(loggedLine("Sync failed"));
    EXPECT_FALSE(engine.inFlight());

    time.clock().advance(31s);
    (void)prefs->remove(SyncEngine::kReachableKey);
    halves->throwInUpload = [] { throw std::runtime_error("disk I/O error"); };
    EXPECT_THROW(pass(), std::runtime_error);
    EXPECT_EQ(prefs->getBool(SyncEngine::kReachableKey), std::nullopt);
    EXPECT_EQ(state.runStatus(), SyncRunStatus::failed);
    EXPECT_FALSE(engine.inFlight());
}

// A burst of triggers: the first pass 800 ms after the first trigger, then exactly one more,
// 800 ms after the 3 s spacing has ended; triggers during waits and passes only set the flag.
TEST_F(SyncEngineTest, ABurstOfTwentyTriggersGivesTwoPasses) {
    halves->uploadTakes = 300ms;
    const std::int64_t t0 = nowEpochMs();
    auto burst = [&]() -> Task<void> {
        for (int i = 0; i < 20; ++i) {
            engine.schedule(client);
            co_await sleepFor(190ms);
        }
        while (engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(burst());
    ASSERT_EQ(halves->uploadStarts.size(), 2u);
    EXPECT_EQ(halves->uploadStarts[0] - t0, 800);
    EXPECT_EQ(halves->uploadStarts[1] - t0, 800 + 3000 + 800);
    EXPECT_FALSE(engine.pending());
}

// The fault: a trigger whose pass met a pass on demand (just begun, or still running) was
// dropped, so the local change behind it stayed on the device until some later trigger.
TEST_F(SyncEngineTest, ATriggerMeetingAPassOnDemandRunsItsPassAfterTheSpacing) {
    const std::int64_t t0 = nowEpochMs();
    ASSERT_TRUE(pass().has_value());
    auto soonAfter = [&]() -> Task<void> {
        engine.schedule(client);
        while (engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(soonAfter());
    ASSERT_EQ(halves->uploadStarts.size(), 2u);
    EXPECT_EQ(halves->uploadStarts[1] - t0, 3000 + 800);
    EXPECT_TRUE(loggedLine("Skip sync: too frequent"));

    time.clock().advance(10s);
    halves->holdUpload = true;
    const std::int64_t t1 = nowEpochMs();
    Job onDemand = start(engine.syncOnce(client));
    auto whileRunning = [&]() -> Task<void> {
        engine.schedule(client);
        co_await sleepFor(1500ms);
        halves->holdUpload = false;
        while (engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(whileRunning());
    ASSERT_EQ(halves->uploadStarts.size(), 4u);
    EXPECT_EQ(halves->uploadStarts[3] - t1, 3000 + 800);
    EXPECT_TRUE(loggedLine("Skip sync: in flight"));
    EXPECT_FALSE(engine.pending());
}

// The fault: a trigger inside the probe window of an unreachable service was dropped ("Skip
// sync: server unreachable"), so changes made offline waited for some later trigger.
TEST_F(SyncEngineTest, ATriggerRefusedByTheProbeWindowRunsOnceTheWindowPasses) {
    (void)prefs->setBool(SyncEngine::kReachableKey, false);
    const std::int64_t t0 = nowEpochMs();
    (void)prefs->setInt(SyncEngine::kLastCheckKey, t0 - 1000);  // 29 s of the window left
    auto trigger = [&]() -> Task<void> {
        engine.schedule(client);
        while (engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(trigger());
    EXPECT_TRUE(loggedLine("Skip sync: server unreachable"));
    ASSERT_EQ(halves->uploadStarts.size(), 1u);
    EXPECT_GE(halves->uploadStarts[0] - (t0 - 1000), SyncEngine::kProbeIntervalMs);
    EXPECT_EQ(prefs->getBool(SyncEngine::kReachableKey), true);
    EXPECT_FALSE(engine.pending());
}

// Pausing during the 800 ms wait runs no pass, and the wish for one survives for the next loop.
TEST_F(SyncEngineTest, PausingDuringTheWaitRunsNoPass) {
    state.setConnected();
    auto pauseSoon = [&]() -> Task<void> {
        engine.schedule(client);
        co_await sleepFor(400ms);
        state.pause();
        engine.schedule(client);
        while (engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(pauseSoon());
    EXPECT_EQ(halves->uploads, 0);
    EXPECT_TRUE(engine.pending());
    state.resume();
    auto again = [&]() -> Task<void> {
        engine.schedule(client);
        while (engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(again());
    EXPECT_EQ(halves->uploads, 1);
}

// A pass that throws ends its loop; the next trigger starts a new one.
TEST_F(SyncEngineTest, ALoopEndedByAFailingPassRestartsWithTheNextTrigger) {
    halves->throwInUpload = [] { throw std::runtime_error("no such table"); };
    auto once = [&]() -> Task<void> {
        engine.schedule(client);
        while (engine.looping() || engine.pending()) co_await sleepFor(50ms);
    };
    runUntilComplete(once());
    EXPECT_EQ(halves->uploads, 1);
    EXPECT_FALSE(engine.looping());
    EXPECT_TRUE(loggedLine("Sync loop stopped"));
    halves->throwInUpload = nullptr;
    time.clock().advance(5s);
    runUntilComplete(once());
    EXPECT_EQ(halves->uploads, 2);
    EXPECT_TRUE(loggedLine("Sync success"));
}

// The fault: after a look that failed, nothing tried again until some other trigger came, so a
// device that could not tell whether its account is sealed kept its changes indefinitely.
TEST_F(SyncEngineTest, AFailedLookIsTriedAgainByItselfAfterAGrowingDelay) {
    // The first two passes are held for a look that failed; the third one's look succeeds.
    halves->beforeAnswer = [h = halves.get()](AppDatabase& database) -> Task<void> {
        AccountRecord rec;
        rec.held = h->uploads < 3;
        co_await database.deviceDao().saveAccountRecord(rec);
    };
    const std::int64_t t0 = nowEpochMs();
    ASSERT_TRUE(pass().has_value());
    EXPECT_TRUE(engine.heldForLook());
    EXPECT_EQ(engine.lookRetryDelay(), SyncEngine::kFirstLookRetry);
    auto untilSettled = [&]() -> Task<void> {
        while (halves->uploads < 3 || engine.looping()) co_await sleepFor(50ms);
    };
    runUntilComplete(untilSettled());
    ASSERT_EQ(halves->uploadStarts.size(), 3u);
    // 5 s, then the trigger delay; then the spacing, 10 s and the trigger delay.
    EXPECT_EQ(halves->uploadStarts[1] - t0, 5000 + 800);
    EXPECT_EQ(halves->uploadStarts[2] - halves->uploadStarts[1], 3000 + 10000 + 800);
    EXPECT_FALSE(engine.heldForLook());
    EXPECT_EQ(engine.lookRetryDelay(), Duration{});
    runUntilComplete([]() -> Task<void> { co_await sleepFor(std::chrono::minutes(10)); }());
    EXPECT_EQ(halves->uploads, 3);
}

}  // namespace
