// Saving an edited task, a copy and a potential task on a real database file: the bookings a
// change of account, reason or time taken makes, the reminder that follows the change after the
// commit (a recording notifier), sub-tasks at every depth following date, done and deletion,
// re-parenting that would make a cycle, and that a save failing inside its transaction leaves
// the task, its sub-tasks, the accounts and the reminders as they were.
#include <gtest/gtest.h>

#include <functional>

#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_reminders.hpp"
#include "platform/errors.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_times.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_saving.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

constexpr CivilDate kSaveDay{2026, 3, 10};

TaskModel saveTaskOn(std::optional<Uuid> account, Duration taken, std::optional<PgReason> reason = {}) {
    TaskCreation c;
    c.content = "read";
    c.startTime = test::clockAt(9, 0);
    c.style = StyleModel{};
    c.style->timeTaken = taken;
    c.progressId = account;
    c.pgReason = reason;
    TaskModel t = TaskModel::create(wallDate(kSaveDay), c);
    return t;
}

class TaskSavingTest : public ::testing::Test {
protected:
    TaskSavingTest() {
        auto body = [this](Tx& tx) {
            test::insertProgressAccount(tx, *db, accountA);
            test::insertProgressAccount(tx, *db, accountB);
        };
        runSpinning(db->run(body));
    }

    Uuid add(TaskModel t) { return runSpinning(db->taskDao().insertTask(std::move(t))); }
    // A task at 09:00 with a reminder, armed.
    Uuid addArmed(TaskModel t) {
        if (!t.style) t.style = StyleModel{};
        t.style->reminder = true;
        const Uuid u = add(std::move(t));
        runSpinning(rescheduleTaskReminder(*db, get(u)));
        return u;
    }
    Uuid addSub(const Uuid& parent, const std::string& content) {
        TaskCreation c;
        c.content = content;
        c.parentId = parent;
        return add(TaskModel::create(wallDate(kSaveDay), c));
    }
    TaskModel get(const Uuid& u) { return runSpinning(db->taskDao().getTask(u)).value(); }
    void exec(const std::string& sql) { test::execSql(*db, sql); }
    std::string textOf(const std::string& sql) { return test::textOf(*db, sql); }
    // Balance, count and totals of an account.
    std::vector<std::int64_t> figuresOf(const Uuid& account) {
        const std::string where = " FROM task_progress_situations WHERE hex(uuid) = '" + hexOf(account) + "'";
        return {countOf(*db, "SELECT duration" + where), countOf(*db, "SELECT times" + where),
                countOf(*db, "SELECT duration_sum" + where), countOf(*db, "SELECT times_sum" + where)};
    }
    std::string logsOf(const Uuid& account) {
        return textOf("SELECT group_concat(reason || ' ' || delta4duration || ' ' || delta4times, '; ') FROM "
                      "(SELECT * FROM task_progress_logs WHERE hex(progress_id) = '" +
                      hexOf(account) + "' ORDER BY rowid)");
    }
    static std::string hexOf(const Uuid& u) {
        std::string out;
        static const char* digits = "0123456789ABCDEF";
        for (std::uint8_t b : u.bytes()) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    }
    test::FakeNotificationService& notifier() { return notifications.service(); }
    TaskSaveOutcome save(const TaskModel& opened, const TaskModel& edited) {
        return runSpinning(saveEditedTask(*db, opened, edited));
    }

    test::FakeClockScope clock;  // 2026-01-01: the tasks' days lie ahead
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("saving") / "kestrova.db");
    Uuid accountA = Uuid::generate();
    Uuid accountB = Uuid::generate();
};

}  // namespace

// Bookings of the wrong sign, count or reason, a move between accounts booked as a duration
// change, a planned task's balance moved although its booking never touched it, or a trashed
// task booked again.
TEST(TaskLinkBookingsTest, TableOfLinkAndTimeChanges) {
    const Uuid a = Uuid::generate(), b = Uuid::generate();
    struct Case {
        std::string name;
        TaskModel before, after;
        std::vector<TaskLinkBooking> expected;
    };
    TaskModel planned = saveTaskOn(a, 20min, PgReason::planned);
    TaskModel deleted = saveTaskOn(a, 20min);
    deleted.deleted = true;
    TaskModel deletedMoved = deleted;
    deletedMoved.link.progressId = b;
    const std::vector<Case> cases = {
        {"account A to B with 30 minutes", saveTaskOn(a, 30min), saveTaskOn(b, 30min),
         {{a, ProgressLogReason::taskUnlink, -30min, -1, true, true}, {b, ProgressLogReason::taskLink, 30min, 1, true, true}}},
        {"time taken from 20 to 50 minutes", saveTaskOn(a, 20min), saveTaskOn(a, 50min),
         {{a, ProgressLogReason::taskDurationChanged, 30min, 0, true, true}}},
        {"unlinked task changing its time", saveTaskOn(std::nullopt, 20min), saveTaskOn(std::nullopt, 50min), {}},
        {"unlinked from A", saveTaskOn(a, 20min), saveTaskOn(std::nullopt, 20min),
         {{a, ProgressLogReason::taskUnlink, -20min, -1, true, true}}},
        {"linked to B", saveTaskOn(std::nullopt, 20min), saveTaskOn(b, 25min),
         {{b, ProgressLogReason::taskLink, 25min, 1, true, true}}},
        {"nothing booked changed", saveTaskOn(a, 20min), saveTaskOn(a, 20min), {}},
        {"planned task moving its time: totals only", planned, saveTaskOn(a, 50min, PgReason::planned),
         {{a, ProgressLogReason::taskDurationChanged, 30min, 0, true, false}}},
        {"planned becoming proposed on the same account", planned, saveTaskOn(a, 20min, PgReason::proposed),
         {{a, ProgressLogReason::taskUnlink, -20min, -1, true, false}, {a, ProgressLogReason::taskLink, 20min, 1, true, true}}},
        {"a task in the trash", deleted, deletedMoved, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(taskLinkBookings(c.before, c.after), c.expected) << c.name;
}

// A reminder left armed for a done task or one that got a parent, a changed text or time not
// armed again, or a reminder cancelled and armed again for a change that does not touch it.
TEST(ReminderStepsAfterEditTest, TableOfChanges) {
    TaskModel on = saveTaskOn(std::nullopt, 0min);
    on.style->reminder = true;
    const auto with = [&](const std::function<void(TaskModel&)>& change) {
        TaskModel t = on;
        change(t);
        return t;
    };
    TaskModel off = with([](TaskModel& t) { t.style->reminder = false; });
    const ReminderSteps none{}, cancel{.cancel = true}, schedule{.schedule = true}, both{true, true};
    struct Case {
        std::string name;
        TaskModel before, after;
        ReminderSteps expected;
    };
    const std::vector<Case> cases = {
        {"content changed, reminder on", on, with([](TaskModel& t) { t.content = "read more"; }), both},
        {"content changed, reminder off", off, with([](TaskModel& t) {
             t.style->reminder = false;
             t.content = "x";
         }),
         none},
        {"start time moved", on, with([](TaskModel& t) { t.startTime = test::clockAt(10, 0); }), both},
        {"date moved", on, with([](TaskModel& t) { t.date = wallDate({2026, 3, 11}); }), both},
        {"zone changed", on, with([](TaskModel& t) { t.timezone = "Europe/Berlin"; }), both},
        {"time taken only", on, with([](TaskModel& t) { t.style->timeTaken = 5min; }), none},
        {"reminder switched off", on, off, cancel},
        {"reminder switched on", off, on, schedule},
        {"marked done", on, with([](TaskModel& t) { t.done = true; }), cancel},
        {"done undone", with([](TaskModel& t) { t.done = true; }), on, schedule},
        {"given a parent", on, with([](TaskModel& t) { t.link.parentId = Uuid::generate(); }), cancel},
        {"start time cleared", on, with([](TaskModel& t) { t.startTime.reset(); }), cancel},
        {"done task reworded", with([](TaskModel& t) { t.done = true; }), with([](TaskModel& t) {
             t.done = true;
             t.content = "y";
         }),
         none},
    };
    for (const Case& c : cases) EXPECT_EQ(reminderStepsAfterEdit(c.before, c.after), c.expected) << c.name;
}

// Moving a booked task to another account while rewording it: the figures of both accounts,
// their log reasons, the row as written, and the reminder cancelled and armed with the new text
// only after the commit.
TEST_F(TaskSavingTest, MovingABookedTaskToAnotherAccountBooksBothAndRearmsTheReminder) {
    TaskModel stored = saveTaskOn(accountA, 30min);
    auto body = [this](Tx& tx) { return db->progressDao().applyTaskTimeToProgress(tx, saveTaskOn(accountA, 30min), 1, ProgressLogReason::proposed); };
    runSpinning(db->run(body));
    const Uuid u = addArmed(stored);
    const TaskModel opened = get(u);
    const std::int64_t reminder = *opened.notificationId;
    notifier().scheduled.clear();
    TaskEditController form(opened);
    form.setContent("read two chapters");
    {
        LinkModel link = form.current().link;
        link.progressId = accountB;
        form.setLink(link);
    }
    const TaskSaveOutcome outcome = runSpinning(saveTaskForm(*db, form));
    EXPECT_TRUE(outcome.followUpFailures.empty());

    EXPECT_EQ(figuresOf(accountA), (std::vector<std::int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(figuresOf(accountB), (std::vector<std::int64_t>{30 * 60'000, 1, 30 * 60'000, 1}));
    EXPECT_EQ(logsOf(accountA), "proposed 1800000 1; taskUnlink -1800000 -1");
    EXPECT_EQ(logsOf(accountB), "taskLink 1800000 1");
    const TaskModel saved = get(u);
    EXPECT_EQ(saved.content, "read two chapters");
    EXPECT_EQ(saved.link.progressId, accountB);
    EXPECT_EQ(notifier().cancelled, std::vector<std::int64_t>{reminder});
    ASSERT_EQ(notifier().scheduled.size(), 1u);
    EXPECT_EQ(notifier().scheduled[0].title, "read two chapters");
    EXPECT_EQ(saved.notificationId, std::optional<std::int64_t>(reminder));
}

// Saving without a change writes nothing (no new updated_at, no booking, no reminder call).
TEST_F(TaskSavingTest, AnUnchangedFormWritesNothing) {
    const Uuid u = addArmed(saveTaskOn(accountA, 30min));
    const TaskModel opened = get(u);
    const std::string before = textOf("SELECT group_concat(updated_at) FROM independent_tasks");
    notifier().scheduled.clear();
    clock.clock().advance(1h);
    TaskEditController form(opened);
    form.setContent("other");
    form.setContent(opened.content);
    EXPECT_FALSE(form.isDirty());
    runSpinning(saveTaskForm(*db, form));
    EXPECT_EQ(textOf("SELECT group_concat(updated_at) FROM independent_tasks"), before);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM task_progress_logs"), 0);
    EXPECT_TRUE(notifier().scheduled.empty());
    EXPECT_TRUE(notifier().cancelled.empty());
}

// Done, date and deletion reaching only direct sub-tasks, a sub-task made done without its
// stamp, a deleted sub-task left behind, or sub-tasks rewritten on a change of content.
TEST_F(TaskSavingTest, SubTasksAtEveryDepthFollowDateDoneAndDeletion) {
    const Uuid parent = add(saveTaskOn(std::nullopt, 0min));
    const Uuid child = addSub(parent, "child");
    const Uuid grandchild = addSub(child, "grandchild");
    const Uuid trashed = addSub(parent, "trashed");
    runSpinning(db->taskDao().softDeleteTask(trashed));
    const std::string before = textOf("SELECT group_concat(updated_at) FROM independent_tasks WHERE parent_id IS NOT NULL");
    clock.clock().advance(1h);

    TaskEditController reworded(get(parent));
    reworded.setContent("reworded");
    runSpinning(saveTaskForm(*db, reworded));
    EXPECT_EQ(textOf("SELECT group_concat(updated_at) FROM independent_tasks WHERE parent_id IS NOT NULL"), before)
        << "a change of content leaves the sub-tasks alone";

    TaskEditController form(get(parent));
    const DateTime stamp = DateTime::now();
    form.setCompleted(true, stamp);
    form.changeDate(wallDate({2026, 3, 12}));
    runSpinning(saveTaskForm(*db, form));
    for (const Uuid& u : {child, grandchild, trashed}) {
        const TaskModel t = get(u);
        SCOPED_TRACE(t.content);
        EXPECT_TRUE(t.done);
        EXPECT_EQ(t.completedAt, std::optional<DateTime>(stamp));
        EXPECT_EQ(formatDate(*t.date), "2026-03-12");
    }
    EXPECT_TRUE(get(trashed).deleted) << "its own deletion stays";
    EXPECT_FALSE(get(child).deleted);

    TaskEditController reopened(get(parent));
    reopened.setCompleted(false, stamp);
    runSpinning(saveTaskForm(*db, reopened));
    for (const Uuid& u : {child, grandchild}) {
        EXPECT_FALSE(get(u).done);
        EXPECT_FALSE(get(u).completedAt);
    }
}

// A task made the child of its own sub-task (or grandchild) would leave every list with its
// branch: the save is refused and nothing changes; a parent outside the branch is taken, and the
// reminder it can no longer have is cancelled.
TEST_F(TaskSavingTest, ReparentingRefusesACycleAndTakesAnyOtherParent) {
    const Uuid task = addArmed(saveTaskOn(std::nullopt, 0min));
    const Uuid child = addSub(task, "child");
    const Uuid grandchild = addSub(child, "grandchild");
    TaskCreation other;
    other.content = "other";
    const Uuid elsewhere = add(TaskModel::create(wallDate(kSaveDay), other));
    const std::string before = textOf("SELECT group_concat(hex(ifnull(parent_id, 'x')) || updated_at) FROM independent_tasks");
    notifier().scheduled.clear();

    for (const Uuid& below : {task, child, grandchild}) {
        TaskEditController form(get(task));
        LinkModel link = form.current().link;
        link.parentId = below;
        form.setLink(link);
        EXPECT_THROW(runSpinning(saveTaskForm(*db, form)), ArgumentError);
        EXPECT_EQ(textOf("SELECT group_concat(hex(ifnull(parent_id, 'x')) || updated_at) FROM independent_tasks"), before);
        EXPECT_TRUE(notifier().cancelled.empty());
    }

    const std::int64_t reminder = *get(task).notificationId;
    TaskEditController form(get(task));
    LinkModel link = form.current().link;
    link.parentId = elsewhere;
    form.setLink(link);
    runSpinning(saveTaskForm(*db, form));
    EXPECT_EQ(get(task).link.parentId, elsewhere);
    EXPECT_EQ(notifier().cancelled, std::vector<std::int64_t>{reminder});
    EXPECT_FALSE(get(task).notificationId);
}

// Each save fails on a later write inside its transaction: the task row, its sub-tasks, the
// accounts and their logs stay as they were and no reminder is cancelled or armed.
TEST_F(TaskSavingTest, ASaveThatFailsMidwayLeavesTaskBookingsAndRemindersAsTheyWere) {
    auto book = [this](Tx& tx) { return db->progressDao().applyTaskTimeToProgress(tx, saveTaskOn(accountA, 30min), 1, ProgressLogReason::proposed); };
    runSpinning(db->run(book));
    const Uuid task = addArmed(saveTaskOn(accountA, 30min));
    addSub(task, "child");
    const auto snapshot = [this] {
        return textOf("SELECT group_concat(r, ';') FROM (SELECT content || done || ifnull(completed_at, '-') || "
                      "ifnull(local_date, '-') || ifnull(notification_id, '-') || hex(ifnull(progress_id, 'x')) || "
                      "updated_at AS r FROM independent_tasks ORDER BY content)") +
               textOf("SELECT group_concat(duration || ' ' || times || ' ' || duration_sum) FROM task_progress_situations") +
               std::to_string(countOf(*db, "SELECT count(*) FROM task_progress_logs"));
    };
    const std::string before = snapshot();
    notifier().scheduled.clear();
    const auto armed = notifier().armed();
    clock.clock().advance(1h);

    TaskEditController form(get(task));
    form.setContent("renamed");
    form.setCompleted(true, DateTime::now());
    form.changeDate(wallDate({2026, 3, 12}));
    LinkModel link = form.current().link;
    link.progressId = accountB;
    form.setLink(link);
    struct Case {
        std::string name;
        std::string trigger;
    };
    const std::vector<Case> cases = {
        {"the second booking", "BEFORE INSERT ON task_progress_logs WHEN NEW.reason = 'taskLink'"},
        {"the task row", "BEFORE UPDATE ON independent_tasks WHEN NEW.content = 'renamed'"},
        {"a sub-task", "BEFORE UPDATE ON independent_tasks WHEN NEW.content = 'child'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("CREATE TEMP TRIGGER refuse " + c.trigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        EXPECT_THROW(runSpinning(saveTaskForm(*db, form)), std::exception);
        exec("DROP TRIGGER temp.refuse");
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(notifier().scheduled.empty());
        EXPECT_TRUE(notifier().cancelled.empty());
        EXPECT_EQ(notifier().armed(), armed);
    }
    EXPECT_TRUE(form.isDirty()) << "the edit is kept for another try";
    runSpinning(saveTaskForm(*db, form));
    EXPECT_EQ(get(task).content, "renamed");
}

// A task deleted for ever while its page was open is not written back as a ghost row.
TEST_F(TaskSavingTest, SavingATaskThatIsGoneFails) {
    const Uuid u = add(saveTaskOn(std::nullopt, 0min));
    TaskEditController form(get(u));
    form.setContent("late edit");
    runSpinning(db->taskDao().deleteForever(u));
    EXPECT_THROW(runSpinning(saveTaskForm(*db, form)), StateError);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 0);
}

// A copy placed 3 above its original (colliding with or jumping past the next entry), carrying
// the original's notification id or sync part, not booked, or not armed.
TEST_F(TaskSavingTest, ACopyStandsRightAfterItsTaskWithAFreshIdentity) {
    TaskModel original = saveTaskOn(accountA, 30min);
    original.seq = 1000;
    original.style->reminder = true;
    const Uuid source = add(original);
    runSpinning(rescheduleTaskReminder(*db, get(source)));
    TaskModel next = saveTaskOn(std::nullopt, 0min);
    next.content = "next";
    next.seq = 1001;  // no room between the two: the day is renumbered
    add(next);
    exec("UPDATE independent_tasks SET version = 7, sync_status = 'applied', last_modified_by = 'phone'");

    TaskEditController form(get(source));
    const auto copyForm = form.copy();
    EXPECT_TRUE(copyForm->isDirty());
    EXPECT_FALSE(copyForm->canCopy());
    EXPECT_EQ(copyForm->current().content, "read");
    const TaskSaveOutcome outcome = runSpinning(saveTaskForm(*db, *copyForm));
    ASSERT_TRUE(outcome.copy);
    const Uuid copy = *outcome.copy;
    EXPECT_NE(copy, source);

    const std::vector<TaskWrapper> day = runSpinning(db->taskOrderDao().taskWrappersOfDate(kSaveDay, std::nullopt));
    ASSERT_EQ(day.size(), 3u);
    EXPECT_EQ(day[0].uuid(), source);
    EXPECT_EQ(day[1].uuid(), copy);
    EXPECT_LT(day[0].seq(), day[1].seq());
    EXPECT_LT(day[1].seq(), day[2].seq());
    const TaskModel stored = get(copy);
    EXPECT_EQ(stored.sync.version, 0);
    EXPECT_EQ(stored.sync.syncStatus, SyncStatus::pending);
    EXPECT_EQ(stored.notificationId, std::optional<std::int64_t>(taskReminderId(copy)));
    EXPECT_EQ(logsOf(accountA), "taskCopied 1800000 1");
    EXPECT_TRUE(notifier().armed().count(taskReminderId(copy)));
    EXPECT_TRUE(notifier().armed().count(taskReminderId(source)));
}

// A potential task's page stores content and start time, marked changed; a copy form and a
// potential task that is gone are refused without writing.
TEST_F(TaskSavingTest, PotentialTaskSavingAndItsRefusals) {
    test::DayPlanRow row;
    row.model = test::everyDayPlanModel("stretch");
    auto body = [this, row](Tx& tx) { test::insertDayPlan(tx, *db, row); };
    runSpinning(db->run(body));
    const Plan plan = runSpinning(db->planDao().getByUuid(row.uuid)).value();
    PTask p;
    p.planPk = plan.uuid;
    p.whichDay = wallDate({2024, 5, 2});
    p.content = "stretch";
    p.uuid = runSpinning(db->pTaskDao().insertPTasks({p})).at(0);
    const PTask stored = runSpinning(db->pTaskDao().getPTask(*p.uuid)).value();

    PTaskEditController form(stored, plan);
    form.setStartTime(test::clockAt(9, 30));
    form.setContent("stretch well");
    runSpinning(savePTaskForm(*db, form));
    EXPECT_EQ(textOf("SELECT local_date || ' ' || local_time || ' ' || changed || ' ' || content FROM potential_tasks"),
              "2024-05-02 09:30:00 1 stretch well");

    const auto copyForm = form.copy();
    EXPECT_EQ(copyForm->current().content, "Clone - stretch well");
    EXPECT_THROW(runSpinning(savePTaskForm(*db, *copyForm)), StateError);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM potential_tasks"), 1);

    runSpinning(db->pTaskDao().deleteAllPTasks());
    EXPECT_THROW(runSpinning(savePTaskForm(*db, form)), StateError);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM potential_tasks"), 0);
}

// The plan's style taking the time taken: a style made for it only when there is a time, the
// time cleared with none, and a plan that is gone named in the error.
TEST_F(TaskSavingTest, SyncingTheTimeTakenToThePlan) {
    test::DayPlanRow row;
    row.model = test::everyDayPlanModel("stretch");
    row.model.style.reset();
    auto body = [this, row](Tx& tx) { test::insertDayPlan(tx, *db, row); };
    runSpinning(db->run(body));
    const auto style = [&] { return runSpinning(db->planDao().getByUuid(row.uuid)).value().model.style; };

    runSpinning(syncPlanTimeTaken(*db, row.uuid, std::nullopt));
    EXPECT_FALSE(style());
    runSpinning(syncPlanTimeTaken(*db, row.uuid, 45min));
    ASSERT_TRUE(style());
    EXPECT_EQ(style()->timeTaken, std::optional<Duration>(45min));
    runSpinning(syncPlanTimeTaken(*db, row.uuid, std::nullopt));
    ASSERT_TRUE(style());
    EXPECT_FALSE(style()->timeTaken);
    try {
        runSpinning(syncPlanTimeTaken(*db, Uuid::generate(), 5min));
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Plan not found");
    }
}
