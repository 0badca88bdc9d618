// The service's own rules: ids per kind over the whole key, the past-time rule, the payload
// reader and the routing of taps (a tap before the router opens only the later task), and the
// scheduler's timer on fake time (capped waits that notice a clock jump).
#include <gtest/gtest.h>

#include "support/fake_notification_service.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/reminder_scheduler.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

namespace ksv {
namespace {

using namespace std::chrono_literals;

ReminderRequest notificationTestRequest(std::string key, WallTime at) {
    ReminderRequest r;
    r.key = std::move(key);
    r.id = notificationIdOf(NotificationKind::taskReminder, r.key);
    r.title = "Call mum";
    r.payload = "{}";
    r.at = at;
    return r;
}

Task<void> notificationLoopIdle() { co_await loopIdle(); }
void drainNotificationLoop() { runUntilComplete(notificationLoopIdle()); }

}  // namespace

// Two keys that share their last four bytes, and the two kinds of one key, must not collide;
// the id must not depend on the run (it is stored on the row).
TEST(NotificationServiceTest, IdsDifferPerKindAndOverTheWholeKey) {
    const std::string a("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\xaa\xbb\xcc\xdd", 16);
    const std::string b("\xff\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\xaa\xbb\xcc\xdd", 16);
    const auto ra = notificationIdOf(NotificationKind::taskReminder, a);
    EXPECT_NE(ra, notificationIdOf(NotificationKind::taskReminder, b));
    EXPECT_NE(ra, notificationIdOf(NotificationKind::countdownAlarm, a));
    EXPECT_EQ(ra, notificationIdOf(NotificationKind::taskReminder, a));
    EXPECT_GT(ra, 0);
}

// A past instant must arm nothing and answer none; a future one is armed under its id, and
// the same id again replaces it rather than adding one.
TEST(NotificationServiceTest, ScheduleAtArmsOnlyFutureInstants) {
    test::FakeClockScope clock;
    test::FakeNotificationScope scope;
    auto& service = scope.service();
    const WallTime now = clock.clock().now();

    EXPECT_EQ(runUntilComplete(service.scheduleAt(notificationTestRequest("past", now - 1s))), std::nullopt);
    EXPECT_TRUE(service.scheduled.empty());
    EXPECT_TRUE(service.armed().empty());

    auto later = notificationTestRequest("later", now + 10min);
    EXPECT_EQ(runUntilComplete(service.scheduleAt(later)), later.id);
    later.at = now + 20min;
    runUntilComplete(service.scheduleAt(later));
    ASSERT_EQ(service.armed().size(), 1u);
    EXPECT_EQ(service.armed().at(later.id).at, now + 20min);

    runUntilComplete(service.cancel(later.id));
    EXPECT_TRUE(service.armed().empty());
    EXPECT_EQ(service.cancelled, std::vector<std::int64_t>{later.id});
}

// Payloads of a task give its id text; everything else gives none.
TEST(NotificationServiceTest, ParsesTaskPayloadsOnly) {
    struct Case {
        std::optional<std::string> payload;
        std::optional<std::string> id;
    };
    const std::string zeros(22, 'A');
    const std::vector<Case> cases{
        {R"({"type":"task","id":")" + zeros + R"("})", zeros},
        {R"({"type":"task","id":")" + zeros + R"(=="})", zeros},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"null", std::nullopt},
        {"[1,2]", std::nullopt},
        {"not json", std::nullopt},
        {R"({"type":"plan","id":")" + zeros + R"("})", std::nullopt},
        {R"({"type":"task"})", std::nullopt},
        {R"({"type":"task","id":""})", std::nullopt},
        {R"({"type":"task","id":7})", std::nullopt},
        {R"({"type":"task","id":"AAAA"})", std::nullopt},
        {R"({"type":"task","id":"!!!!!!!!!!!!!!!!!!!!!!"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotificationService::parsePayload(c.payload), c.id) << c.payload.value_or("<none>");
}

// Taps before the router keep only the last task, which opens once the router is attached; a
// tap afterwards opens at once; a payload that names no task changes nothing.
TEST(NotificationServiceTest, TapsBeforeTheRouterOpenOnlyTheLaterTask) {
    test::FakeNotificationScope scope;
    auto& service = scope.service();
    const std::string first(22, 'A'), second(22, 'B'), third(22, 'C');
    auto payloadOf = [](const std::string& id) { return R"({"type":"task","id":")" + id + R"("})"; };

    service.onTap(payloadOf(first));
    service.onTap(payloadOf(second));
    service.onTap(R"({"type":"plan","id":"x"})");
    EXPECT_EQ(service.pendingTask(), second);

    Router router({{"/", "home"}, {"/task/:id/edit", "taskEdit"}}, nullptr);
    router.start("/");
    service.attachRouter(&router);
    EXPECT_EQ(service.pendingTask(), std::nullopt);
    drainNotificationLoop();
    EXPECT_EQ(router.depth(), 2u);
    EXPECT_EQ(router.current().path, "/task/" + second + "/edit");

    service.onTap(payloadOf(third));
    EXPECT_EQ(router.current().path, "/task/" + third + "/edit");
    service.attachRouter(nullptr);
}

// The scheduler fires each entry once at its instant, replaces by kind and key, never waits
// more than a minute, and a wall clock moved forward (a suspend) is caught at the next check.
TEST(ReminderSchedulerTest, FiresOnTimeAndCatchesClockJumps) {
    test::FakeClockScope clock;
    FakeClock& fake = clock.clock();
    const WallTime start = fake.now();
    ReminderScheduler scheduler;
    std::vector<std::string> fired;

    scheduler.set(1, "a", start + 90s, [&] { fired.push_back("a-old"); });
    scheduler.set(1, "a", start + 30s, [&] { fired.push_back("a"); });
    scheduler.set(2, "a", start + 10min, [&] { fired.push_back("alarm"); });
    scheduler.set(1, "gone", start + 20s, [&] { fired.push_back("gone"); });
    scheduler.remove(1, "gone");
    EXPECT_EQ(fake.pendingTimers(), 1u) << "one timer for all entries";

    fake.advance(29s);
    EXPECT_TRUE(fired.empty());
    fake.advance(1s);
    EXPECT_EQ(fired, std::vector<std::string>{"a"});

    // Suspended for an hour: no timer fired meanwhile, the next capped wake-up sees the time.
    fake.setNow(fake.now() + 1h);
    EXPECT_EQ(fired.size(), 1u);
    fake.advance(60s);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "alarm"}));
    EXPECT_EQ(scheduler.size(), 0u);
    EXPECT_EQ(fake.pendingTimers(), 0u);
}

}  // namespace ksv
