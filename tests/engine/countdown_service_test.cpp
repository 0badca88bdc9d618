// The countdown store over a real preference file on the injected clock: what survives damaged
// and earlier stored forms, the ordered writer, the sync bookkeeping, the expiry check and the
// end-of-countdown alarms asked of a recording notification service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_reminders.hpp"
#include "platform/errors.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

const Uuid kTaskA = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a01");
const Uuid kTaskB = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a02");
const Uuid kTaskC = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a03");

class CountdownServiceTest : public ::testing::Test {
protected:
    std::int64_t nowMs() { return toEpochMs(clock.clock().now()); }
    std::shared_ptr<TaskCountdown> countdown(const Uuid& task, CountdownState state, std::optional<Duration> runningFor = {},
                                             bool autoContinue = true, std::string name = "Read") {
        TaskCountdown::Options o;
        o.state = state;
        o.shouldAutoContinue = autoContinue;
        if (runningFor) o.startTime = nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(*runningFor).count();
        return std::make_shared<TaskCountdown>(task, 25min, std::move(name), "Chapter 3", false, o);
    }
    std::string text(const std::shared_ptr<TaskCountdown>& c) { return c->toJson().dump(); }
    void store(const std::vector<std::string>& texts) { settle(prefs->setStringList(kTaskCountdownsKey, texts)); }
    std::vector<std::string> stored() { return prefs->getStringList(kTaskCountdownsKey).value_or(std::vector<std::string>{}); }
    static void settle(Future<void> f) {
        runUntilComplete([](Future<void> w) -> Task<void> { co_await w; }(std::move(f)));
    }
    std::unique_ptr<CountdownService> makeService() {
        return std::make_unique<CountdownService>(prefs, [this] { return &sync; });
    }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    std::filesystem::path dir = test::freshDir("countdowns");
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir / "prefs.json");
    UserPrefStore sync{prefs};
};

// A damaged entry in the middle costs only itself: the others load, the stored key stays, and
// the next save writes the readable ones back in their order.
TEST_F(CountdownServiceTest, DamagedEntriesAreSkipped) {
    auto zeroTask = countdown(Uuid::zero(), CountdownState::paused);
    store({text(countdown(kTaskA, CountdownState::paused)), "{not json", text(zeroTask),
           R"({"taskUuid":"not a uuid","targetDuration":60,"hasPassed":0})",
           text(countdown(kTaskC, CountdownState::paused, {}, true, "Write"))});
    auto service = makeService();
    auto all = service->list();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->taskUuid, kTaskA);
    EXPECT_EQ(all[1]->taskUuid, kTaskC);
    EXPECT_EQ(all[1]->name, "Write");
    EXPECT_FALSE(service->get(Uuid::zero()));
    EXPECT_EQ(stored().size(), 5u);

    runUntilComplete(service->save());
    EXPECT_EQ(stored(), (std::vector{text(all[0]), text(all[1])}));
}

TEST_F(CountdownServiceTest, NothingStoredWritesNothing) {
    auto service = makeService();
    EXPECT_TRUE(service->list().empty());
    runUntilComplete(service->removeEnded());
    EXPECT_FALSE(prefs->hasPendingWrites());
    EXPECT_FALSE(prefs->containsKey(kTaskCountdownsKey));
    EXPECT_FALSE(sync.readMeta(kTaskCountdownsKey));
}

// Earlier versions kept one countdown per key: readable ones move into the list, every such key
// goes, other keys stay.
TEST_F(CountdownServiceTest, LegacyKeysMoveIntoTheList) {
    settle(prefs->setString("countdown_a", text(countdown(kTaskA, CountdownState::paused))));
    settle(prefs->setString("countdown_b", text(countdown(kTaskB, CountdownState::inProgress, 1min))));
    settle(prefs->setString("countdown_junk", "[1,2"));
    settle(prefs->setString("countdownless", "kept"));
    auto service = makeService();
    EXPECT_EQ(service->list().size(), 2u);
    settle(prefs->flushed());
    EXPECT_EQ(stored().size(), 2u);
    for (const char* key : {"countdown_a", "countdown_b", "countdown_junk"}) EXPECT_FALSE(prefs->containsKey(key)) << key;
    EXPECT_EQ(prefs->getString("countdownless"), "kept");
}

// Saves started while one is being written all end with the list as it is after the last change,
// and with the list's sync record pending at the time of that write.
TEST_F(CountdownServiceTest, OverlappingSavesEndInTheLatestState) {
    auto service = makeService();
    auto a = countdown(kTaskA, CountdownState::unused);
    std::vector<Job> saves;
    std::vector<bool> done;
    auto track = [&](Task<void> t) {
        done.push_back(false);
        std::size_t i = done.size() - 1;
        saves.push_back(start(std::move(t), [&done, i](Result<void> r) { done[i] = !r.error(); }));
    };
    track(service->add(a));
    clock.clock().setNow(clock.clock().now() + 1s);
    a->prepare();  // its own save starts from the countdown
    track(service->add(countdown(kTaskB, CountdownState::preparation, 1s)));
    clock.clock().setNow(clock.clock().now() + 1s);
    a->start();
    track(service->remove(kTaskB));
    const std::int64_t lastChange = nowMs();
    EXPECT_TRUE(test::spinUntil([&] { return std::all_of(done.begin(), done.end(), [](bool d) { return d; }); }));
    settle(prefs->flushed());

    EXPECT_EQ(stored(), std::vector{text(a)});
    EXPECT_EQ(TaskCountdown::fromJson(nlohmann::ordered_json::parse(stored()[0])).state, CountdownState::inProgress);
    auto meta = sync.readMeta(kTaskCountdownsKey);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->syncStatus, SyncStatus::pending);
    EXPECT_EQ(meta->updatedAt, lastChange);

    PreferenceStore reread(dir / "prefs.json");
    EXPECT_EQ(reread.getStringList(kTaskCountdownsKey), std::optional(std::vector{text(a)}));
}

TEST_F(CountdownServiceTest, SaveAnnouncesALocalChange) {
    auto service = makeService();
    std::vector<UserPrefChange> seen;
    auto sub = sync.changes().listen([&](UserPrefChange c) { seen.push_back(c); });
    runUntilComplete(service->add(countdown(kTaskA, CountdownState::preparation, 1s)));
    EXPECT_TRUE(test::spinUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector{UserPrefChange::localChanged});
}

// The listeners hear when the set of active countdowns changes, not every replacement.
TEST_F(CountdownServiceTest, ListenersHearChangesOfTheActiveSet) {
    store({text(countdown(kTaskA, CountdownState::ended))});
    auto service = makeService();
    int told = 0;
    service->addListener([&] { ++told; });
    runUntilComplete(service->add(countdown(kTaskA, CountdownState::preparation, 1s)));
    EXPECT_EQ(told, 1);
    runUntilComplete(service->add(countdown(kTaskA, CountdownState::preparation, 2s)));
    EXPECT_EQ(told, 1);
    runUntilComplete(service->add(countdown(kTaskB, CountdownState::unused)));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(service->list().size(), 1u);
    ASSERT_TRUE(service->get(kTaskB));
    runUntilComplete(service->remove(kTaskA));
    EXPECT_EQ(told, 2);
    runUntilComplete(service->remove(kTaskB));
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(stored().empty());
}

TEST_F(CountdownServiceTest, RemoveEndedKeepsTheRest) {
    auto running = countdown(kTaskB, CountdownState::inProgress, 1min);
    store({text(countdown(kTaskA, CountdownState::ended)), text(running), text(countdown(kTaskC, CountdownState::ended))});
    auto service = makeService();
    int told = 0;
    service->addListener([&] { ++told; });
    runUntilComplete(service->removeEnded());
    EXPECT_EQ(stored(), std::vector{text(running)});
    EXPECT_FALSE(service->get(kTaskA));
    EXPECT_EQ(told, 0);
}

// Only countdowns counting down whose time is up are settled, each by its own choice.
TEST_F(CountdownServiceTest, ExpiredCountdownsAreSettled) {
    auto stop = countdown(kTaskA, CountdownState::inProgress, 26min, false, "Stop");
    auto goOn = countdown(kTaskB, CountdownState::inProgress, 26min, true, "Go on");
    auto almost = countdown(kTaskC, CountdownState::inProgress, 25min - 1ms, true, "Almost");
    auto counting = countdown(Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a04"), CountdownState::positiveTiming, 40min);
    store({text(stop), text(almost), text(counting), text(goOn)});
    auto service = makeService();
    auto changed = service->handleExpiredCountdowns();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0]->name, "Stop");
    EXPECT_EQ(changed[0]->state, CountdownState::paused);
    EXPECT_EQ(changed[0]->passed, 25min);
    EXPECT_FALSE(changed[0]->startTime);
    EXPECT_EQ(changed[1]->name, "Go on");
    EXPECT_EQ(changed[1]->state, CountdownState::positiveTiming);
    EXPECT_EQ(changed[1]->passed, 26min);
    EXPECT_EQ(changed[1]->startTime, nowMs());
    EXPECT_EQ(changed[1]->displayTime(), Duration(1min));
    EXPECT_EQ(service->get(kTaskC)->state, CountdownState::inProgress);

    // The changes reach the stored list through the countdowns' own saves.
    EXPECT_TRUE(test::spinUntil([&] {
        auto s = stored();
        return s.size() == 4 && s[0] == text(changed[0]) && s[3] == text(changed[1]);
    }));
}

// A countdown found running in the stored list asks for its alarm at its end, with its name,
// detail and the task's payload, and is settled when that time comes.
TEST_F(CountdownServiceTest, RunningCountdownRingsAtItsEnd) {
    store({text(countdown(kTaskA, CountdownState::inProgress, 5min, false, "Tea")),
           text(countdown(kTaskB, CountdownState::paused))});
    const WallTime end = clock.clock().now() + 20min;
    auto service = makeService();
    service->ensureLoaded();
    auto& fake = notifications.service();
    ASSERT_TRUE(test::spinUntil([&] { return fake.scheduled.size() == 1; }));
    EXPECT_EQ(fake.scheduled[0].at, end);
    EXPECT_EQ(fake.scheduled[0].title, "Tea");
    EXPECT_EQ(fake.scheduled[0].body, "Chapter 3");
    EXPECT_EQ(fake.scheduled[0].payload, taskNotificationPayload(kTaskA));
    EXPECT_EQ(fake.scheduled[0].kind, NotificationKind::countdownAlarm);
    EXPECT_NE(fake.scheduled[0].id, taskReminderId(kTaskA));  // apart from the task's own reminder

    clock.clock().advance(20min - 1ms);
    EXPECT_EQ(service->get(kTaskA)->state, CountdownState::inProgress);
    clock.clock().advance(1ms);
    EXPECT_EQ(service->get(kTaskA)->state, CountdownState::paused);
    EXPECT_EQ(service->get(kTaskA)->passed, 25min);
    EXPECT_TRUE(test::spinUntil([&] {
        auto s = stored();
        return !s.empty() && TaskCountdown::fromJson(nlohmann::ordered_json::parse(s[0])).state == CountdownState::paused;
    }));
    EXPECT_TRUE(fake.cancelled.empty());  // the alarm that rang stays on screen
    EXPECT_EQ(fake.scheduled.size(), 1u);
}

// Pausing withdraws the alarm; resuming asks for it again at the new end.
TEST_F(CountdownServiceTest, PausedCountdownWithdrawsItsAlarm) {
    auto service = makeService();
    auto& fake = notifications.service();
    auto tea = countdown(kTaskA, CountdownState::inProgress, 5min);
    runUntilComplete(service->add(tea));
    ASSERT_TRUE(test::spinUntil([&] { return fake.scheduled.size() == 1; }));
    tea->pause();
    ASSERT_TRUE(test::spinUntil([&] { return fake.cancelled.size() == 1; }));
    EXPECT_EQ(fake.cancelled[0], countdownAlarmNotificationId(kTaskA));
    clock.clock().advance(1h);
    tea->resume();
    ASSERT_TRUE(test::spinUntil([&] { return fake.scheduled.size() == 2; }));
    EXPECT_EQ(fake.scheduled[1].at, clock.clock().now() + 20min);
}

// A platform that refuses the alarm does not stop the save.
TEST_F(CountdownServiceTest, RefusedAlarmDoesNotStopTheSave) {
    auto service = makeService();
    notifications.service().failingKeys.insert(kTaskA.toString());
    auto tea = countdown(kTaskA, CountdownState::inProgress, 5min);
    runUntilComplete(service->add(tea));
    settle(prefs->flushed());
    EXPECT_EQ(stored(), std::vector{text(tea)});
    EXPECT_TRUE(notifications.service().scheduled.empty());
}

TEST_F(CountdownServiceTest, ReloadReadsTheReplacedList) {
    auto service = makeService();
    runUntilComplete(service->add(countdown(kTaskA, CountdownState::paused)));
    int told = 0;
    service->addListener([&] { ++told; });
    store({text(countdown(kTaskB, CountdownState::paused, {}, true, "Downloaded"))});
    service->reload();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(service->get(kTaskA));
    ASSERT_TRUE(service->get(kTaskB));
    EXPECT_EQ(service->get(kTaskB)->name, "Downloaded");
}

}  // namespace
