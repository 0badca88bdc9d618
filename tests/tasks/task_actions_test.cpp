// The row operations of the day lists on a real database file: what checking off, copying,
// materializing, restoring, deleting for ever, moving to a day and dragging do to sub-tasks,
// order keys, progress bookings and reminders (a recording notifier), and that each one that
// fails inside its transaction leaves rows, bookings and reminders as they were.
#include <gtest/gtest.h>

#include <functional>

#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_reminders.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_times.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_deletion.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

constexpr CivilDate kActionDay{2026, 3, 10};

// The tests fill this with designated initializers, which C++ accepts only in declaration order,
// so moving a field breaks the callers that name it. Rows that leave out seq all get 1000; a test
// that checks places in the day passes its own keys.
struct ActionTaskValues {
    std::string content;
    std::optional<Uuid> parent{};
    std::int64_t seq = 1000;
    bool reminder = false;
    // Without a reason the task gets neither account nor reason, and copying or deleting it is not
    // expected to move the account's figures.
    std::optional<PgReason> reason{};
    CivilDate day = kActionDay;
    std::optional<std::string> zone{};
};

class TaskActionsTest : public ::testing::Test {
protected:
    // The database and the account's uuid are member initializers and so are ready when this body
    // runs. The account row has to exist before a test stores tasks or plans that refer to it.
    TaskActionsTest() {
        auto body = [this](Tx& tx) { test::insertProgressAccount(tx, *db, account); };
        runSpinning(db->run(body));
    }

    // A task at 09:00 on its day, 30 minutes long; with a reason it books on the account.
    Uuid add(const ActionTaskValues& v) {
        TaskCreation c;
        c.content = v.content;
        c.parentId = v.parent;
        c.seq = v.seq;
        c.timezone = v.zone;
        c.startTime = test::clockAt(9, 0);
        c.style = StyleModel{};
        // Half an hour is 1,800,000 ms, the duration that the booking expectations further down
        // count with.
        c.style->timeTaken = 30min;
        if (v.reminder) c.style->reminder = true;
        // Account and reason are set as a pair. Storing the row this way does not move the
        // account's figures: in the copy test, one add followed by one copy gives a total of one
        // booking, and that one is the copy's.
        if (v.reason) {
            c.progressId = account;
            c.pgReason = v.reason;
        }
        return runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(v.day), c)));
    }
    // Works in two steps because the reminder is armed for a stored row: the uuid comes from the
    // insert, and the model is read back before it is armed. The arming lands in the notifier's
    // scheduled list, so a test that later counts new armings clears that list first.
    Uuid addArmed(const ActionTaskValues& v) {
        ActionTaskValues armed = v;
        armed.reminder = true;
        const Uuid u = add(armed);
        runSpinning(rescheduleTaskReminder(*db, get(u)));
        return u;
    }
    // Finds deleted rows too, which the trash tests rely on. A row that is gone makes value()
    // throw and ends the test there.
    TaskModel get(const Uuid& u) { return runSpinning(db->taskDao().getTask(u)).value(); }
    bool exists(const Uuid& u) { return runSpinning(db->taskDao().getTask(u)).has_value(); }
    // Takes a snapshot of the row as it stands now, so the tests call it again before each
    // operation instead of keeping a wrapper. The wrapper carries the row's own seq, not its key
    // in global_orders.
    TaskWrapper entryOf(const Uuid& u) {
        const TaskModel t = get(u);
        return TaskWrapper::task(t.seq, t);
    }
    // Reads the key that orders the day from global_orders, not the seq in the task's row. An
    // entity without an order row gives 0.
    std::int64_t keyOf(const Uuid& u) {
        auto body = [u](Tx& tx) {
            std::int64_t key = 0;
            const SqlValue entity[] = {uuidValue(u)};
            tx.query("SELECT seq FROM global_orders WHERE entity_uuid = ?", entity,
                     [&](const ResultRow& r) { key = r.cellAt(0).integer; });
            return key;
        };
        return runSpinning(db->run(body));
    }
    void exec(const std::string& sql) { test::execSql(*db, sql); }
    std::string textOf(const std::string& sql) { return test::textOf(*db, sql); }
    // Balance duration, balance count, total duration, total count, in that order. One proposed
    // booking of 30 minutes reads {1800000, 1, 1800000, 1}, one planned booking {0, 0, 1800000,
    // 1}. The queries name no account because the fixture creates a single one.
    std::vector<std::int64_t> figures() {
        return {countOf(*db, "SELECT duration FROM task_progress_situations"),
                countOf(*db, "SELECT times FROM task_progress_situations"),
                countOf(*db, "SELECT duration_sum FROM task_progress_situations"),
                countOf(*db, "SELECT times_sum FROM task_progress_situations")};
    }
    std::vector<std::string> dayContents(CivilDate day) {
        return test::contentsOf(runSpinning(db->taskOrderDao().taskWrappersOfDate(day, std::nullopt, true)));
    }
    Uuid insertPTask(PTask p) { return runSpinning(db->pTaskDao().insertPTasks({std::move(p)})).at(0); }
    // Stores a plan with a tag, the account and a zone, which the materialize test then looks for
    // on the task made from it. The insert works on a copy of the row, so the uuid used for
    // reading back is the one the row already had before it was stored.
    Plan storedPlan(const std::optional<std::string>& zone, bool reminder) {
        test::DayPlanRow row;
        row.model = test::everyDayPlanModel("stretch plan");
        row.model.tag = {"health"};
        row.model.style = StyleModel{};
        row.model.style->reminder = reminder;
        row.progress = account;
        row.pgReason = "proposed";
        row.timezone = zone.value_or("");
        auto body = [this, row](Tx& tx) { test::insertDayPlan(tx, *db, row); };
        runSpinning(db->run(body));
        return runSpinning(db->planDao().getByUuid(row.uuid)).value();
    }
    test::FakeNotificationService& notifier() { return notifications.service(); }

    test::FakeClockScope clock;  // 2026-01-01: the tasks' days lie ahead
    test::FakeNotificationScope notifications;
    // Declared after the clock and the notifier, so both fakes are in place when the database
    // opens and are still there when it is destroyed. The fresh directory keeps one test's rows
    // out of the next.
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("actions") / "kestrova.db");
    Uuid account = Uuid::generate();
};

}  // namespace

// Sub-tasks left open under a done task, deeper levels or done ones rewritten, completion times
// that differ from the parent's, or a reminder left armed on a done task (or not armed again).
TEST_F(TaskActionsTest, CheckingOffMarksDirectSubTasksAndFollowsTheReminder) {
    const Uuid parent = addArmed({.content = "parent"});
    const std::int64_t reminder = taskReminderId(parent);
    ASSERT_EQ(get(parent).notificationId, std::optional<std::int64_t>(reminder));
    const Uuid open = add({.content = "open", .parent = parent});
    // Built by hand because add has no way to store a task that is already done. Its completion
    // time, 1,000,000 ms after the epoch, lies decades before the fake clock, so overwriting it
    // with the current time would show.
    TaskCreation doneBefore{.content = "done before", .parentId = parent};
    TaskModel early = TaskModel::create(wallDate(kActionDay), doneBefore);
    early.done = true;
    early.completedAt = DateTime::fromEpochMillis(1'000'000);
    const Uuid earlier = runSpinning(db->taskDao().insertTask(early));
    const Uuid grandchild = add({.content = "grandchild", .parent = open});
    // Moves the clock away from the moment the rows were made, yet stays well before the
    // reminder's day, so the reminder can be armed again when the task is unchecked.
    clock.clock().advance(1h);

    runSpinning(toggleTaskDone(*db, entryOf(parent)));
    const TaskModel done = get(parent);
    EXPECT_TRUE(done.done);
    ASSERT_TRUE(done.completedAt);
    // The times can be equal to the millisecond because the fake clock stands still between the
    // toggle and this line.
    EXPECT_EQ(done.completedAt->millisecondsSinceEpoch(), nowEpochMs());
    EXPECT_TRUE(get(open).done);
    EXPECT_EQ(get(open).completedAt, done.completedAt);
    EXPECT_EQ(get(earlier).completedAt->millisecondsSinceEpoch(), 1'000'000) << "already done: left alone";
    EXPECT_FALSE(get(grandchild).done) << "only the direct sub-tasks";
    EXPECT_EQ(notifier().cancelled, std::vector<std::int64_t>{reminder});
    EXPECT_FALSE(done.notificationId);
    EXPECT_FALSE(notifier().armed().count(reminder));

    // Drops the arming made by addArmed, so that the single entry expected below can come only
    // from unchecking the task.
    notifier().scheduled.clear();
    runSpinning(toggleTaskDone(*db, entryOf(parent)));
    EXPECT_FALSE(get(parent).done);
    // Unchecking is wider than checking: it also reopens the sub-task that was done before its
    // parent and clears that one's own completion time. The grandchild is not listed since it was
    // not checked in the first place.
    for (const Uuid& u : {parent, open, earlier}) {
        EXPECT_FALSE(get(u).done);
        EXPECT_FALSE(get(u).completedAt) << get(u).content;
    }
    ASSERT_EQ(notifier().scheduled.size(), 1u);
    EXPECT_EQ(notifier().scheduled[0].id, reminder);
    EXPECT_EQ(get(parent).notificationId, std::optional<std::int64_t>(reminder));
}

// An item gone (or a potential task where only tasks count) must not fail the row, write
// anything or touch a reminder.
TEST_F(TaskActionsTest, ToggleMoveAndRestoreOfAnItemThatIsGoneDoNothing) {
    const Uuid kept = addArmed({.content = "kept"});
    const Plan plan = storedPlan(std::nullopt, false);
    PTask p;
    p.planPk = plan.uuid;
    p.whichDay = wallDate(kActionDay);
    p.content = "proposed";
    p.uuid = insertPTask(p);
    const PTask storedP = runSpinning(db->pTaskDao().getPTask(*p.uuid)).value();
    // The ghost differs from the stored task in its uuid alone and still carries that task's
    // notification id. An operation that trusted the wrapper without finding the row would
    // therefore cancel or re-arm the reminder of the kept task, and the checks below would see it.
    TaskModel ghost = get(kept);
    ghost.uuid = Uuid::generate();
    const TaskWrapper gone = TaskWrapper::task(1, ghost);
    const TaskWrapper potential = TaskWrapper::pTask(1, storedP, plan);
    const std::string before = textOf("SELECT group_concat(updated_at || done || deleted || local_date) FROM independent_tasks");
    notifier().scheduled.clear();
    clock.clock().advance(1h);  // a row written again would show a new updated_at

    // The operations are kept as functions, so each starts inside the loop under its own trace
    // name. State is compared after every one, which ties a stray write to the call that made it.
    const std::vector<std::pair<std::string, std::function<Task<void>()>>> ops = {
        {"toggle gone", [&] { return toggleTaskDone(*db, gone); }},
        {"toggle potential", [&] { return toggleTaskDone(*db, potential); }},
        {"move gone", [&] { return moveTaskToDate(*db, gone, {2026, 4, 1}); }},
        {"move potential", [&] { return moveTaskToDate(*db, potential, {2026, 4, 1}); }},
        {"date of gone", [&] { return setTasksDate(*db, {*ghost.uuid}, std::nullopt, std::nullopt); }},
        {"restore gone task", [&] { return restoreTaskById(*db, false, *ghost.uuid); }},
        {"restore gone potential task", [&] { return restoreTaskById(*db, true, Uuid::generate()); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(runSpinning(op()));
        EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 1);
        EXPECT_EQ(textOf("SELECT group_concat(updated_at || done || deleted || local_date) FROM independent_tasks"),
                  before);
        EXPECT_EQ(runSpinning(db->pTaskDao().getPTask(*p.uuid)), storedP);
        EXPECT_TRUE(notifier().scheduled.empty());
        EXPECT_TRUE(notifier().cancelled.empty());
    }
}

// A copy that shares the source's notification id or sync bookkeeping, lands on a neighbour's
// key (the old seq + 3 does, next to a key three above), or after the next entry.
TEST_F(TaskActionsTest, CopyStandsDirectlyAfterItsSourceAsANewRecord) {
    struct Case {
        std::string name;
        CivilDate day;
        std::optional<std::int64_t> nextKey;
        // With neighbours at 1000 and 5000 the copy takes the middle, 3000. With nothing after it,
        // it stands 1024 past its source, at 2024. Beside 1003 only the order is checked, because
        // renumbering may give the source and its neighbour new keys as well.
        std::optional<std::int64_t> key;  // of the copy, where no renumbering moves it
    };
    const std::vector<Case> cases = {
        {"wide gap", {2026, 3, 10}, 5000, 3000},
        {"seq 1000 beside 1003: renumbered", {2026, 3, 11}, 1003, std::nullopt},
        {"last of its day", {2026, 3, 12}, std::nullopt, 1000 + 1024},
    };
    // Each case has a day to itself, which lets them share one database without becoming each
    // other's neighbours.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Uuid source = addArmed({.content = "Stretch", .seq = 1000, .day = c.day});
        if (c.nextKey) add({.content = "next", .seq = *c.nextKey, .day = c.day});
        // A decoy one key above the source but ten days later. If the next entry were looked up
        // without regard to the day, 1001 would be taken for the neighbour and the copy would miss
        // the expected 3000 or 2024.
        add({.content = "other day", .seq = 1001, .day = c.day.plusDays(10)});
        // Gives the stored rows sync values that a new record does not have, so a copy that took
        // them over would show version 5 or the other device's name below.
        exec("UPDATE independent_tasks SET version = 5, sync_status = 'applied', last_modified_by = 'laptop'");

        const Uuid copy = runSpinning(copyTaskById(*db, source));
        EXPECT_NE(copy, source);
        const TaskModel t = get(copy);
        EXPECT_EQ(t.content, "Clone - Stretch");
        EXPECT_FALSE(t.done);
        EXPECT_EQ(t.date, get(source).date);
        EXPECT_EQ(t.startTime, get(source).startTime);
        EXPECT_EQ(t.sync.version, 0);
        EXPECT_EQ(t.sync.syncStatus, SyncStatus::pending);
        EXPECT_EQ(t.sync.lastModifiedBy, "");
        std::vector<std::string> order = {"Stretch", "Clone - Stretch"};
        if (c.nextKey) order.push_back("next");
        EXPECT_EQ(dayContents(c.day), order);
        EXPECT_LT(keyOf(source), keyOf(copy));
        if (c.key) {
            EXPECT_EQ(keyOf(copy), *c.key);
        }
        // Its own reminder, under its own id, not the source's.
        EXPECT_EQ(t.notificationId, std::optional<std::int64_t>(taskReminderId(copy)));
        // The source was armed earlier in this pass, so the last entry in the list has to be the
        // copy's own.
        EXPECT_EQ(notifier().scheduled.back().id, taskReminderId(copy));
        EXPECT_EQ(get(source).notificationId, std::optional<std::int64_t>(taskReminderId(source)));
    }
}

TEST_F(TaskActionsTest, CopyOfAnUnknownTaskStoresNothing) {
    add({.content = "kept"});
    // Caught by hand instead of with EXPECT_THROW because the message text is checked as well.
    try {
        runSpinning(copyTaskById(*db, Uuid::generate()));
        FAIL() << "no error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Task not found");
    }
    // A copy writes both a task row and an order key, so both tables are counted; the one entry in
    // each belongs to the kept task.
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 1);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM global_orders"), 1);
}

// A copy or a restore booked with other figures than the deletion takes back leaves the
// account wrong after copy-and-delete or delete-and-restore (a planned task books its totals
// only). Restoring a live task must not book it twice.
TEST_F(TaskActionsTest, CopiesAndRestoresBookWhatTheirDeletionTakesBack) {
    const std::vector<std::int64_t> start = figures();
    for (const PgReason reason : {PgReason::planned, PgReason::proposed}) {
        SCOPED_TRACE(enumName(reason));
        const Uuid source = add({.content = "booked", .reason = reason});
        const Uuid copy = runSpinning(copyTaskById(*db, source));
        // A planned booking leaves the balance at 0 and raises only the totals. A proposed one
        // raises both, here by 1,800,000 ms and a count of 1.
        const std::int64_t balance = reason == PgReason::planned ? 0 : 1'800'000;
        EXPECT_EQ(figures(), (std::vector<std::int64_t>{balance, reason == PgReason::planned ? 0 : 1, 1'800'000, 1}));
        runSpinning(deleteTaskById(*db, false, copy));
        EXPECT_EQ(figures(), start);

        runSpinning(restoreTaskById(*db, false, copy));
        EXPECT_FALSE(get(copy).deleted);
        EXPECT_EQ(figures(), (std::vector<std::int64_t>{balance, reason == PgReason::planned ? 0 : 1, 1'800'000, 1}));
        runSpinning(restoreTaskById(*db, false, copy));
        EXPECT_EQ(figures(), (std::vector<std::int64_t>{balance, reason == PgReason::planned ? 0 : 1, 1'800'000, 1}))
            << "a live task is not booked again";
        // One deletion has to bring the account back to its start. Had the restore of the live
        // task booked again, a booking would be left over here. It also hands the second reason a
        // clean account.
        runSpinning(deleteTaskById(*db, false, copy));
        EXPECT_EQ(figures(), start);
    }
    // One copy for each of the two reasons. The restores are counted the same way: each reason
    // runs two, but the one on a live task writes no log, so the count is 2 and not 4.
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM task_progress_logs WHERE reason = 'taskCopied'"), 2);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM task_progress_logs WHERE reason = 'taskRestored'"), 2);
}

// A restore that leaves a deeper sub-task in the trash, a potential task's sub-entry still
// cancelled, or a restored task without its reminder.
TEST_F(TaskActionsTest, RestoreReachesEveryDepthAndArmsTheReminderAfterwards) {
    const Uuid parent = addArmed({.content = "parent"});
    const Uuid child = add({.content = "child", .parent = parent});
    const Uuid grandchild = add({.content = "grandchild", .parent = child});
    runSpinning(deleteTaskById(*db, false, parent));
    ASSERT_TRUE(get(grandchild).deleted);
    ASSERT_FALSE(get(parent).notificationId);
    notifier().scheduled.clear();

    runSpinning(restoreTaskById(*db, false, parent));
    for (const Uuid& u : {parent, child, grandchild}) EXPECT_FALSE(get(u).deleted) << get(u).content;
    // Three tasks come back but one reminder is armed, since only the parent was stored with one.
    ASSERT_EQ(notifier().scheduled.size(), 1u);
    EXPECT_EQ(get(parent).notificationId, std::optional<std::int64_t>(taskReminderId(parent)));

    const Plan plan = storedPlan(std::nullopt, false);
    PTask p;
    p.planPk = plan.uuid;
    p.whichDay = wallDate(kActionDay);
    p.content = "proposed";
    const Uuid top = insertPTask(p);
    // The same model is stored a second time, now linked to the first row as its parent;
    // insertPTask takes its argument by value, so the first insert left p unchanged.
    p.link = LinkModel{top, std::nullopt, std::nullopt};
    p.content = "sub-entry";
    const Uuid sub = insertPTask(p);
    // The two entries are cancelled by separate calls, so the sub-entry is certain to be cancelled
    // whether or not the first call reaches it. The single restore of the top entry must then
    // bring back both.
    runSpinning(deletePTaskById(*db, top));
    runSpinning(deleteTaskById(*db, true, sub));
    const PTask cancelled = runSpinning(db->pTaskDao().getPTask(top)).value();
    EXPECT_TRUE(cancelled.deleted && cancelled.changed);
    runSpinning(restoreTaskById(*db, true, top));
    for (const Uuid& u : {top, sub}) {
        const PTask r = runSpinning(db->pTaskDao().getPTask(u)).value();
        EXPECT_FALSE(r.deleted || r.abandoned) << r.content;
        // The changed mark stays set: a restore takes back the cancellation, not the record that
        // the entry was touched.
        EXPECT_TRUE(r.changed);
    }
}

TEST_F(TaskActionsTest, DeleteForeverRemovesTheTreeThenCancelsItsReminder) {
    const Uuid parent = addArmed({.content = "parent"});
    const Uuid child = add({.content = "child", .parent = parent});
    add({.content = "grandchild", .parent = child});
    const Uuid other = add({.content = "other"});

    runSpinning(deleteTaskForever(*db, parent));
    EXPECT_EQ(dayContents(kActionDay), std::vector<std::string>{"other"});
    // The order keys of all three tree rows must go along with the rows; the key that remains is
    // that of the unrelated task.
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM global_orders"), 1);
    EXPECT_TRUE(exists(other));
    EXPECT_EQ(notifier().cancelled, std::vector<std::int64_t>{taskReminderId(parent)});
    EXPECT_FALSE(notifier().armed().count(taskReminderId(parent)));
}

// A deeper level left on the old day, a deleted sub-task moved with the live ones, the clock time
// lost (in the task's own zone too), or the reminder still armed for the old day.
TEST_F(TaskActionsTest, MovingTakesTheWholeSubtreeAndItsReminderAlong) {
    const Uuid parent = addArmed({.content = "parent", .zone = "Europe/Berlin"});
    const Uuid child = add({.content = "child", .parent = parent});
    const Uuid grandchild = add({.content = "grandchild", .parent = child});
    const Uuid trashed = add({.content = "trashed", .parent = parent});
    // Sets nothing but the flag, so the row keeps its parent link and its day, and staying on the
    // old day below can only mean that the move passed it by.
    exec("UPDATE independent_tasks SET deleted = 1 WHERE content = 'trashed'");
    const CivilDate target{2026, 3, 11};

    runSpinning(moveTaskToDate(*db, entryOf(parent), target));
    for (const Uuid& u : {parent, child, grandchild}) {
        EXPECT_EQ(get(u).date, std::optional<DateTime>(wallDate(target))) << get(u).content;
        ASSERT_TRUE(get(u).startTime);
        EXPECT_EQ(formatTimeOfDay(*get(u).startTime), "09:00:00") << get(u).content;
    }
    EXPECT_EQ(get(trashed).date, std::optional<DateTime>(wallDate(kActionDay)));
    // The move cancels the reminder for the old day and then arms it under the same id, so the id
    // shows up both here and among the armed ones.
    EXPECT_EQ(notifier().cancelled, std::vector<std::int64_t>{taskReminderId(parent)});
    ASSERT_TRUE(notifier().armed().count(taskReminderId(parent)));
    const DateTime armedAt = DateTime::fromWallTime(notifier().armed().at(taskReminderId(parent)).at);
    // Berlin is still on winter time, UTC+1, on 11 March, so 09:00 there is 08:00 UTC.
    EXPECT_EQ(armedAt.millisecondsSinceEpoch(), test::utcMs(2026, 3, 11, 8, 0)) << "09:00 in Berlin";

    // "No Date": the whole live subtree loses its day, and the reminder goes.
    runSpinning(setTasksDate(*db, {parent}, std::nullopt, std::nullopt));
    for (const Uuid& u : {parent, child, grandchild}) EXPECT_FALSE(get(u).date) << get(u).content;
    EXPECT_FALSE(notifier().armed().count(taskReminderId(parent)));
    EXPECT_FALSE(get(parent).notificationId);
}

// A materialized task out of its potential task's place, a sub-item of a plan that is gone
// stored anyway, the potential task still live, or no reminder for the new task.
TEST_F(TaskActionsTest, MaterializeStoresTheTaskWithTheSubItemsWhosePlanExists) {
    const Plan plan = storedPlan("Asia/Tokyo", true);
    PTask p;
    p.planPk = plan.uuid;
    p.whichDay = wallDate(kActionDay);
    p.startTime = test::clockAt(8, 0);
    p.content = "Stretch";
    p.seq = 100;
    p.uuid = insertPTask(p);
    PTask later = p;
    later.content = "later";
    later.seq = 5000;
    // The later entry must become a row of its own: the first one is cancelled below while this
    // one stays live. The uuid returned by the insert is put into the model before it is converted
    // in the last part.
    const Uuid laterUuid = insertPTask(later);
    later.uuid = laterUuid;
    // Dragged since it was made: its order key no longer equals its own seq.
    auto drag = [this, &p](Tx& tx) { db->taskOrderDao().upsertOrder(tx, TaskType::pTask, *p.uuid, 3000); };
    runSpinning(db->transaction(drag));
    PTask sub = p;
    sub.uuid.reset();
    sub.link = LinkModel{p.uuid, std::nullopt, std::nullopt};
    sub.content = "warm up";
    sub.seq = 200;
    insertPTask(sub);
    PTask orphan = sub;
    // No plan has this uuid, so no task can be made from the sub-entry, yet it must still be
    // cancelled along with the others.
    orphan.planPk = Uuid::generate();
    orphan.content = "plan gone";
    orphan.seq = 300;
    insertPTask(orphan);

    const Uuid made = runSpinning(convertPTaskToTask(*db, p, plan));
    const TaskModel t = get(made);
    EXPECT_EQ(t.content, "Stretch");
    EXPECT_EQ(t.planPk, std::optional<Uuid>(plan.uuid));
    EXPECT_EQ(t.timezone, std::optional<std::string>("Asia/Tokyo"));
    EXPECT_EQ(t.link.progressId, std::optional<Uuid>(account));
    EXPECT_EQ(t.tag, std::vector<std::string>{"health"});
    EXPECT_LT(keyOf(*p.uuid), keyOf(made));
    EXPECT_LT(keyOf(made), keyOf(laterUuid));
    const auto subs = runSpinning(db->taskDao().childrenOf(made));
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].content, "warm up");
    // The materialized task and its one sub-task. The three cancelled entries counted next are the
    // top one and both sub-entries, including the one whose plan does not exist.
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 2);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM potential_tasks WHERE deleted = 1 AND changed = 1"), 3)
        << "the potential task and its sub-entries are cancelled";
    EXPECT_FALSE(runSpinning(db->pTaskDao().getPTask(laterUuid))->deleted);
    EXPECT_EQ(t.notificationId, std::optional<std::int64_t>(taskReminderId(made)));
    EXPECT_TRUE(notifier().armed().count(taskReminderId(made)));

    // Without a notification service the rows are stored and the error reported.
    NotificationService::configure(nullptr);
    try {
        runSpinning(convertPTaskToTask(*db, later, plan));
        FAIL() << "no error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "NotificationService not configured. Call configure() first.");
    }
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks WHERE content = 'later' AND notification_id IS NULL"),
              1);
}

// Dropping between the wrong neighbours (the moved row counted twice when moving down), above
// the banner entries when dragged to the top, or onto a neighbour's key when the gap is used up.
TEST_F(TaskActionsTest, DragPlacesTheRowBetweenItsNewNeighbours) {
    struct Case {
        std::string name;
        // Indexes into the four r rows only, without the banner items. The target is the row's
        // index after the move: 0 to 2 gives r1, r2, r0, r3, so the new neighbours are r2 and r3
        // and the key is (3000 + 4000) / 2 = 3500. Counting the moved row as well would give r1
        // and r2, and 2500.
        std::size_t from, to;
        std::vector<std::int64_t> keys;  // of r0..r3
        std::vector<std::string> order;  // of the whole day after the drop
        std::optional<std::int64_t> key;
    };
    const std::vector<Case> cases = {
        {"to the top below two banner items", 2, 0, {1000, 2000, 3000, 4000},
         {"b1", "b2", "r2", "r0", "r1", "r3"}, (200 + 1000) / 2},
        {"down", 0, 2, {1000, 2000, 3000, 4000}, {"b1", "b2", "r1", "r2", "r0", "r3"}, 3500},
        {"up", 3, 1, {1000, 2000, 3000, 4000}, {"b1", "b2", "r0", "r3", "r1", "r2"}, 1500},
        {"to the end", 0, 3, {1000, 2000, 3000, 4000}, {"b1", "b2", "r1", "r2", "r3", "r0"}, 4000 + 1024},
        {"into a used-up gap", 3, 1, {1000, 1001, 3000, 4000}, {"b1", "b2", "r0", "r3", "r1", "r2"}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CivilDate day = kActionDay.plusDays(++n);
        add({.content = "b1", .seq = 100, .day = day});
        add({.content = "b2", .seq = 200, .day = day});
        for (int i = 0; i < 4; ++i) add({.content = "r" + std::to_string(i), .seq = c.keys[i], .day = day});
        const auto list = runSpinning(db->taskOrderDao().taskWrappersOfDate(day, std::nullopt));
        // Leaves out the two banner items, as the draggable part of the list does. The second of
        // them, list[1], is handed to the move as the entry directly above, which makes 200 the
        // lower bound for a drop at the top: (200 + 1000) / 2 = 600.
        const std::vector<TaskWrapper> shown(list.begin() + 2, list.end());

        runSpinning(moveTaskInList(*db, shown, c.from, c.to, std::nullopt, list[1]));
        const auto after = runSpinning(db->taskOrderDao().taskWrappersOfDate(day, std::nullopt));
        EXPECT_EQ(test::contentsOf(after), c.order);
        for (std::size_t i = 1; i < after.size(); ++i) EXPECT_LT(after[i - 1].seq(), after[i].seq());
        if (c.key) {
            EXPECT_EQ(keyOf(shown[c.from].uuid()), *c.key);
        }
    }
    const auto list = runSpinning(db->taskOrderDao().taskWrappersOfDate(kActionDay.plusDays(1), std::nullopt));
    // The highest valid target is size - 1, so size itself is refused. Moving a row onto its own
    // place is accepted and changes nothing; the comparison below covers both calls, as the list
    // was read before either.
    EXPECT_THROW(runSpinning(moveTaskInList(*db, list, 0, list.size(), std::nullopt)), ArgumentError);
    runSpinning(moveTaskInList(*db, list, 1, 1, std::nullopt));
    EXPECT_EQ(runSpinning(db->taskOrderDao().taskWrappersOfDate(kActionDay.plusDays(1), std::nullopt)), list);
}

// Each operation fails on a later row inside its transaction: nothing it wrote before stays,
// no booking is made and no reminder is cancelled or armed.
TEST_F(TaskActionsTest, AFailureInsideLeavesRowsBookingsAndRemindersAsTheyWere) {
    const Uuid parent = addArmed({.content = "parent", .reason = PgReason::proposed});
    const Uuid child = add({.content = "child", .parent = parent});
    add({.content = "grandchild", .parent = child});
    const Uuid trashed = addArmed({.content = "trashed", .reason = PgReason::proposed});
    add({.content = "trashed child", .parent = trashed});
    // Puts this tree in the trash for the restore case. The baseline figures are read afterwards,
    // so whatever this deletion did to the account is already part of them.
    runSpinning(deleteTaskById(*db, false, trashed));
    const Plan plan = storedPlan(std::nullopt, true);
    PTask p;
    p.planPk = plan.uuid;
    p.whichDay = wallDate(kActionDay);
    p.startTime = test::clockAt(8, 0);
    p.content = "proposed";
    p.uuid = insertPTask(p);
    PTask sub = p;
    sub.uuid.reset();
    sub.link = LinkModel{p.uuid, std::nullopt, std::nullopt};
    sub.content = "sub-entry";
    insertPTask(sub);

    // Puts tasks, potential tasks, order keys and the number of booking logs into one string. The
    // ifnull calls matter: in SQLite a single NULL operand makes the whole concatenation NULL, and
    // group_concat would then skip that task without a trace. The inner sort keeps the text
    // independent of the row order.
    const auto snapshot = [this] {
        return textOf("SELECT group_concat(r, ';') FROM (SELECT content || done || deleted || ifnull(local_date, '-') "
                      "|| ifnull(notification_id, '-') || ifnull(completed_at, '-') AS r FROM independent_tasks "
                      "ORDER BY content)") +
               textOf("SELECT group_concat(content || deleted || abandoned || changed) FROM potential_tasks") +
               textOf("SELECT group_concat(seq) FROM (SELECT seq FROM global_orders ORDER BY seq)") +
               std::to_string(countOf(*db, "SELECT count(*) FROM task_progress_logs"));
    };
    const std::string before = snapshot();
    const std::vector<std::int64_t> booked = figures();
    // The setup itself armed and cancelled reminders. Emptying both lists once is enough, since no
    // case may add to them, while the armed ones are kept as a copy to compare with.
    notifier().scheduled.clear();
    notifier().cancelled.clear();
    const auto armed = notifier().armed();

    struct Case {
        std::string name;
        std::string trigger;
        std::function<Task<void>()> op;
    };
    // Each trigger strikes at a step with earlier writes behind it. Checking off, for instance,
    // gets as far as the parent and is refused at the child, so the parent's change is what has to
    // be undone.
    const std::vector<Case> cases = {
        {"check off", "BEFORE UPDATE OF done ON independent_tasks WHEN NEW.content = 'child'",
         [&] { return toggleTaskDone(*db, entryOf(parent)); }},
        {"copy", "BEFORE INSERT ON task_progress_logs", [&]() -> Task<void> { co_await copyTaskById(*db, parent); }},
        {"materialize", "BEFORE INSERT ON independent_tasks WHEN NEW.content = 'sub-entry'",
         [&]() -> Task<void> { co_await convertPTaskToTask(*db, p, plan); }},
        {"restore", "BEFORE UPDATE OF deleted ON independent_tasks WHEN NEW.content = 'trashed child'",
         [&] { return restoreTaskById(*db, false, trashed); }},
        {"move", "BEFORE UPDATE OF local_date ON independent_tasks WHEN NEW.content = 'grandchild'",
         [&] { return moveTaskToDate(*db, entryOf(parent), {2026, 3, 12}); }},
        {"no date", "BEFORE UPDATE OF local_date ON independent_tasks WHEN NEW.content = 'grandchild'",
         [&] { return setTasksDate(*db, {parent}, std::nullopt, std::nullopt); }},
        {"delete for ever", "BEFORE DELETE ON independent_tasks WHEN OLD.content = 'grandchild'",
         [&] { return deleteTaskForever(*db, parent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RAISE(ABORT) undoes just the statement that hit the trigger and leaves the transaction
        // open, so the earlier writes vanish only if the operation rolls its transaction back. A
        // temporary trigger belongs to its connection and thus affects only writes made through
        // that one.
        exec("CREATE TEMP TRIGGER refuse " + c.trigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        EXPECT_THROW(runSpinning(c.op()), std::exception);
        // Removed before the next case, which creates a trigger of the same name. As a refused
        // operation leaves everything as it was, the cases share one setup and do not depend on
        // their order.
        exec("DROP TRIGGER temp.refuse");
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(figures(), booked);
        EXPECT_TRUE(notifier().scheduled.empty());
        EXPECT_TRUE(notifier().cancelled.empty());
        EXPECT_EQ(notifier().armed(), armed);
    }
}
