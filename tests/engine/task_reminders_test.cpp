// A task's reminder request (instant in its zone or the default one, across DST changes, the
// rendered text, payload and id), the past-time rule on the row, and the diff of wanted against
// armed reminders after writes: done, deleted, moved tasks and a changed zone.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "engine/task_reminders.hpp"
#include "model/task_date_time.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"
#include "platform/run.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"

namespace ksv {
namespace {

using namespace std::chrono_literals;

TaskModel reminderTestTask(CivilDateTime start, std::optional<std::string> zone, std::string content = "Call mum") {
    TaskCreation c;
    c.startTime = wallDateTime(start);
    c.timezone = std::move(zone);
    c.content = std::move(content);
    c.style = StyleModel{};
    c.style->reminder = true;
    return TaskModel::create(wallDate(start.date), c);
}

WallTime reminderTestUtc(int y, int mo, int d, int h, int mi) {
    return WallTime(Duration(DateTime::utc(y, mo, d, h, mi, 0).microsecondsSinceEpoch()));
}

Task<void> reminderTestIdle() { co_await loopIdle(); }

}  // namespace

// The instant must be the task's wall time in its zone: a skipped hour moves forward, a repeated
// one takes the earlier instant, and a floating task takes the default zone, not the machine's.
TEST(TaskRemindersTest, RequestsAtTheWallTimeOfTheZone) {
    struct Case {
        const char* what;
        CivilDateTime start;
        std::optional<std::string> zone;
        std::string defaultZone;
        WallTime at;
    };
    const std::vector<Case> cases{
        {"plain", {{2026, 6, 1}, 9, 0, 0, 0}, "Europe/Berlin", "", reminderTestUtc(2026, 6, 1, 7, 0)},
        {"gap", {{2026, 3, 29}, 2, 30, 0, 0}, "Europe/Berlin", "", reminderTestUtc(2026, 3, 29, 1, 30)},
        {"repeated", {{2026, 10, 25}, 2, 30, 0, 0}, "Europe/Berlin", "", reminderTestUtc(2026, 10, 25, 0, 30)},
        {"floating", {{2026, 6, 1}, 9, 0, 0, 0}, std::nullopt, "Asia/Tokyo", reminderTestUtc(2026, 6, 1, 0, 0)},
        {"own zone wins", {{2026, 6, 1}, 9, 0, 0, 0}, "UTC", "Asia/Tokyo", reminderTestUtc(2026, 6, 1, 9, 0)},
    };
    for (const auto& c : cases) {
        const Uuid uuid = Uuid::generate();
        const auto r = reminderRequestOf(reminderTestTask(c.start, c.zone), uuid, c.defaultZone);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->at, c.at) << c.what;
        EXPECT_EQ(r->id, taskReminderId(uuid)) << c.what;
        EXPECT_EQ(taskOfNotificationPayload(r->payload), uuid) << c.what;
    }
}

// Text: {{at}} becomes the start's hours and minutes; single braces and unknown names stay.
TEST(TaskRemindersTest, RendersTheContentAtItsStart) {
    struct Case {
        std::string content;
        std::string text;
    };
    const std::vector<Case> cases{{"Call mum at {{at}}", "Call mum at 14:05"},
                                  {"{at}", "{at}"},
                                  {"{{ at }} and {{who}}", "14:05 and {{who}}"},
                                  {"Plain", "Plain"}};
    for (const auto& c : cases) {
        const auto r = reminderRequestOf(reminderTestTask({{2026, 6, 1}, 14, 5, 0, 0}, "UTC", c.content),
                                         Uuid::generate());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->title, c.text) << c.content;
    }
    EXPECT_EQ(renderTaskContent("{{at}}", std::nullopt), "{{at}}") << "no time, nothing to render";
}

// The payload of the all-zero uuid is the 22 A's, written without blanks, and reads back.
TEST(TaskRemindersTest, PayloadOfATaskReadsBack) {
    EXPECT_EQ(taskNotificationPayload(Uuid::zero()), R"({"type":"task","id":"AAAAAAAAAAAAAAAAAAAAAA"})");
    EXPECT_EQ(taskOfNotificationPayload(taskNotificationPayload(Uuid::zero())), Uuid::zero());
    const Uuid u = Uuid::generate();
    EXPECT_NE(taskReminderId(u), countdownAlarmNotificationId(u));
}

class TaskReminderSyncTest : public ::testing::Test {
protected:
    Uuid store(const TaskModel& t) { return runUntilComplete(db->taskDao().insertTask(t)); }
    TaskModel row(const Uuid& u) { return *runUntilComplete(db->taskDao().getTask(u)); }
    void settle() {
        for (int i = 0; i < 5; ++i) runUntilComplete(reminderTestIdle());
    }
    std::set<std::string> armedKeys() {
        std::set<std::string> out;
        for (const auto& r : notifications.service().armedOfKind(NotificationKind::taskReminder)) out.insert(r.key);
        return out;
    }

    test::FakeClockScope clock{reminderTestUtc(2026, 6, 1, 8, 0)};
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("reminders") / "kestrova.db");
};

// A start already past arms nothing and clears the id a row still carries.
TEST_F(TaskReminderSyncTest, PastStartArmsNothingAndClearsTheStoredId) {
    TaskModel past = reminderTestTask({{2026, 6, 1}, 7, 0, 0, 0}, "UTC");
    const Uuid uuid = store(past);
    runUntilComplete(db->taskDao().setNotificationId(uuid, 42));
    runUntilComplete(rescheduleTaskReminder(*db, row(uuid)));
    EXPECT_FALSE(row(uuid).notificationId);
    EXPECT_TRUE(notifications.service().scheduled.empty());

    TaskModel noTime = reminderTestTask({{2026, 6, 1}, 9, 0, 0, 0}, "UTC");
    noTime.startTime.reset();
    const Uuid quiet = store(noTime);
    runUntilComplete(db->taskDao().setNotificationId(quiet, 7));
    runUntilComplete(rescheduleTaskReminder(*db, row(quiet)));
    EXPECT_EQ(row(quiet).notificationId, 7) << "a task that should not remind is left alone";
}

// After each committed write the armed set equals the wanted one: done, deleted and sub-tasks
// are never armed, a moved task is re-armed at its new time, a deleted one cancelled, a zone
// change re-arms floating tasks, and one that cannot be armed does not stop the others.
TEST_F(TaskReminderSyncTest, ArmedFollowsTheWantedAfterWrites) {
    const Uuid call = store(reminderTestTask({{2026, 6, 1}, 9, 0, 0, 0}, "UTC"));
    TaskModel done = reminderTestTask({{2026, 6, 1}, 9, 0, 0, 0}, "UTC", "Done");
    done.done = true;
    const Uuid doneId = store(done);
    TaskModel sub = reminderTestTask({{2026, 6, 1}, 9, 0, 0, 0}, "UTC", "Sub");
    sub.link.parentId = call;
    store(sub);
    const Uuid floating = store(reminderTestTask({{2026, 6, 1}, 10, 0, 0, 0}, std::nullopt, "Float"));
    const Uuid refused = store(reminderTestTask({{2026, 6, 1}, 11, 0, 0, 0}, "UTC", "Refused"));
    notifications.service().failingKeys.insert(refused.toString());

    TaskReminderSync sync(*db);
    sync.start();
    settle();
    EXPECT_EQ(armedKeys(), (std::set<std::string>{call.toString(), floating.toString()}));
    EXPECT_EQ(row(call).notificationId, taskReminderId(call));
    EXPECT_FALSE(row(doneId).notificationId);
    EXPECT_FALSE(row(refused).notificationId);

    TaskModel moved = row(call);
    moved.startTime = wallDateTime({{2026, 6, 1}, 12, 30, 0, 0});
    runUntilComplete(db->taskDao().updateTask(moved));
    settle();
    EXPECT_EQ(notifications.service().armed().at(taskReminderId(call)).at, reminderTestUtc(2026, 6, 1, 12, 30));

    runUntilComplete(db->taskDao().softDeleteTask(call));
    settle();
    EXPECT_EQ(armedKeys(), std::set<std::string>{floating.toString()});
    EXPECT_EQ(notifications.service().cancelled, std::vector<std::int64_t>{taskReminderId(call)});

    sync.zoneChanged("Asia/Tokyo");  // 10:00 there is 01:00Z, already past
    settle();
    EXPECT_TRUE(armedKeys().empty());
    EXPECT_FALSE(row(floating).notificationId);
    sync.zoneChanged("America/New_York");  // 10:00 there is 14:00Z
    settle();
    EXPECT_EQ(notifications.service().armed().at(taskReminderId(floating)).at, reminderTestUtc(2026, 6, 1, 14, 0));
    EXPECT_TRUE(sync.idle());
}

// The candidates stop at the day before yesterday by the UTC date: a task late yesterday in a zone
// far west can still fire, an older one cannot; an old row that still holds an id comes along
// so that the sync clears it, and the edge of the bound holds at every hour of a day.
TEST_F(TaskReminderSyncTest, CandidatesAreTheTasksWhoseReminderCanStillFire) {
    const Uuid lateWest = store(reminderTestTask({{2026, 5, 31}, 23, 0, 0, 0}, "Pacific/Honolulu", "late west"));
    const Uuid bound = store(reminderTestTask({{2026, 5, 30}, 23, 0, 0, 0}, "UTC", "at the bound"));
    const Uuid old = store(reminderTestTask({{2026, 5, 29}, 23, 0, 0, 0}, "UTC", "old"));
    const Uuid oldArmed = store(reminderTestTask({{2026, 1, 5}, 9, 0, 0, 0}, "UTC", "old with an id"));
    runUntilComplete(db->taskDao().setNotificationId(oldArmed, 5));
    const Uuid today = store(reminderTestTask({{2026, 6, 1}, 9, 0, 0, 0}, "UTC", "today"));

    std::set<Uuid> read;
    for (const TaskModel& t : runUntilComplete(db->run([this](Tx& tx) { return reminderCandidates(*db, tx); })))
        read.insert(*t.uuid);
    EXPECT_EQ(read, (std::set<Uuid>{lateWest, bound, oldArmed, today}));
    EXPECT_FALSE(read.contains(old));

    EXPECT_EQ(earliestReminderDate(reminderTestUtc(2026, 6, 1, 0, 0)), "2026-05-30");
    EXPECT_EQ(earliestReminderDate(reminderTestUtc(2026, 6, 1, 23, 59)), "2026-05-30");
    EXPECT_EQ(earliestReminderDate(reminderTestUtc(2026, 3, 1, 12, 0)), "2026-02-27");

    TaskReminderSync sync(*db);
    sync.start();
    settle();
    EXPECT_FALSE(row(oldArmed).notificationId) << "the stale id is cleared";
    EXPECT_EQ(armedKeys(), (std::set<std::string>{today.toString(), lateWest.toString()}))
        << "23:00 in Honolulu on the 31st is 09:00Z on the 1st";
}

// A database that cannot be opened fails the reminders' query. Asked again at once it fails again
// at once, for ever, and the loop gets to nothing else (a second window on the same profile never
// showed); it must be asked again a second later, then less and less often.
TEST(TaskReminderSyncRetryTest, AFailedQueryIsAskedAgainLaterAndLessOften) {
    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    const auto file = test::freshDir("reminders-unreadable") / "kestrova.db";
    std::ofstream(file) << std::string(4096, 'x');
    auto db = AppDatabase::forPath(file);
    Logger::instance().clearRecent();
    const auto failures = [] {
        std::vector<std::string> out;
        for (const auto& e : Logger::instance().recent())
            if (e.message.starts_with("reminder query failed")) out.push_back(e.message);
        return out;
    };
    const auto turns = [] { test::spinUntil([] { return false; }, std::chrono::milliseconds(100)); };

    TaskReminderSync sync(*db);
    sync.start();
    turns();
    ASSERT_EQ(failures().size(), 1u);
    EXPECT_EQ(failures()[0], "reminder query failed; asked again in 1 s");
    const std::vector<std::pair<Duration, std::size_t>> steps{
        {999ms, 1}, {1ms, 2}, {1999ms, 2}, {1ms, 3}, {4s, 4}};
    Duration elapsed{};
    for (const auto& [by, expected] : steps) {
        clock.clock().advance(by);
        elapsed += by;
        turns();
        EXPECT_EQ(failures().size(), expected) << "after " << elapsed.count() << " us";
    }
    EXPECT_EQ(failures().back(), "reminder query failed; asked again in 8 s");
}

}  // namespace ksv
