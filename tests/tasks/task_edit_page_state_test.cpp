// The task edit page's rules without a display: the rows the form shows for a top-level task,
// a sub-task, a done one and a copy; when "Sync duration to plan" is offered; the frame options;
// the countdown "Start Countdown" makes; and where a picked start time lands.
#include <gtest/gtest.h>

#include "support/test_times.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_edit_page_state.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

TaskModel pageTask(std::string content) {
    TaskCreation c;
    c.content = std::move(content);
    c.startTime = test::clockAt(9, 0);
    TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), c);
    t.uuid = Uuid::generate();
    return t;
}

}  // namespace

// A sub-task offering a reminder, a start time or its own date; a copy page offering a
// countdown, sub-tasks or "More"; "Completed at" without a stamp; a clear button at zero.
TEST(TaskEditPageStateTest, RowsFollowTheTaskAsEdited) {
    TaskModel top = pageTask("top");
    top.style = StyleModel{};
    top.style->reminder = true;
    TaskModel sub = pageTask("sub");
    sub.link.parentId = Uuid::generate();
    TaskModel doneUnstamped = pageTask("done");
    doneUnstamped.done = true;
    TaskModel doneStamped = doneUnstamped;
    doneStamped.completedAt = DateTime::local(2026, 3, 10, 8, 5);
    TaskModel timed = pageTask("timed");
    timed.style = StyleModel{};
    timed.style->timeTaken = 20min;

    struct Case {
        std::string name;
        TaskModel task;
        bool copy;
        TaskEditRows rows;
    };
    const std::vector<Case> cases{
        {"top", top, false,
         {.reminder = true, .reminderNotice = true, .startTime = true, .dateEditable = true, .completedAt = false,
          .clearDuration = false, .startCountdown = true, .syncDuration = false, .subTasks = true, .more = true}},
        {"sub", sub, false,
         {.reminder = false, .reminderNotice = false, .startTime = false, .dateEditable = false, .completedAt = false,
          .clearDuration = false, .startCountdown = true, .syncDuration = false, .subTasks = true, .more = true}},
        {"done without stamp", doneUnstamped, false,
         {.reminder = true, .reminderNotice = false, .startTime = true, .dateEditable = true, .completedAt = false,
          .clearDuration = false, .startCountdown = true, .syncDuration = false, .subTasks = true, .more = true}},
        {"done", doneStamped, false,
         {.reminder = true, .reminderNotice = false, .startTime = true, .dateEditable = true, .completedAt = true,
          .clearDuration = false, .startCountdown = true, .syncDuration = false, .subTasks = true, .more = true}},
        {"timed", timed, false,
         {.reminder = true, .reminderNotice = false, .startTime = true, .dateEditable = true, .completedAt = false,
          .clearDuration = true, .startCountdown = true, .syncDuration = false, .subTasks = true, .more = true}},
    };
    auto same = [](const TaskEditRows& a, const TaskEditRows& b) {
        return a.reminder == b.reminder && a.reminderNotice == b.reminderNotice && a.startTime == b.startTime &&
               a.dateEditable == b.dateEditable && a.completedAt == b.completedAt && a.clearDuration == b.clearDuration &&
               a.startCountdown == b.startCountdown && a.syncDuration == b.syncDuration && a.subTasks == b.subTasks &&
               a.more == b.more;
    };
    for (const Case& c : cases) {
        TaskEditController form(c.task);
        EXPECT_TRUE(same(taskEditRows(form, false), c.rows)) << c.name;
    }
    TaskEditController stored(timed);
    const std::unique_ptr<TaskEditController> copy = stored.copy();
    const TaskEditRows copyRows = taskEditRows(*copy, false);
    EXPECT_FALSE(copyRows.startCountdown);
    EXPECT_FALSE(copyRows.subTasks);
    EXPECT_FALSE(copyRows.more);
    EXPECT_TRUE(copyRows.clearDuration);
}

// The sync button shown for a task without a plan, before the time changed, after a sync, or on
// a copy page; or not coming back once the time changes again.
TEST(TaskEditPageStateTest, SyncDurationOnlyAfterAChangeOnAPlanTask) {
    TaskModel t = pageTask("planned");
    t.planPk = Uuid::generate();
    TaskEditController form(t);
    EXPECT_FALSE(canSyncDurationToPlan(form, false));
    form.setTimeTaken(30min);
    EXPECT_TRUE(canSyncDurationToPlan(form, false));
    EXPECT_FALSE(canSyncDurationToPlan(form, true));
    EXPECT_FALSE(canSyncDurationToPlan(*form.copy(), false));
    form.setTimeTaken(std::nullopt);
    // Back to no time taken, which is what was opened: nothing to sync.
    EXPECT_FALSE(canSyncDurationToPlan(form, false));

    TaskModel free = pageTask("free");
    TaskEditController unplanned(free);
    unplanned.setTimeTaken(30min);
    EXPECT_FALSE(canSyncDurationToPlan(unplanned, false));
}

// A copy page titled "Edit Task" or offering delete; a countdown leaving the action row; a task
// in conflict without the conflict route.
TEST(TaskEditPageStateTest, FrameOptions) {
    TaskModel t = pageTask("Call Ann");
    TaskEditController form(t);
    EntityEditFrameOptions o = taskEditFrameOptions(form, false);
    EXPECT_EQ(o.title, "Edit Task");
    EXPECT_EQ(o.deleteTitle, "Delete Task");
    EXPECT_EQ(o.confirmMessage, "Call Ann");
    EXPECT_TRUE(o.showDelete);
    EXPECT_TRUE(o.showActions);
    EXPECT_FALSE(o.inConflict);
    EXPECT_FALSE(taskEditFrameOptions(form, true).showActions);
    const EntityEditFrameOptions copy = taskEditFrameOptions(*form.copy(), false);
    EXPECT_EQ(copy.title, "Copy Task");
    EXPECT_FALSE(copy.showDelete);
    t.sync.syncStatus = SyncStatus::conflict;
    EXPECT_TRUE(taskEditFrameOptions(TaskEditController(t), false).inConflict);

    EXPECT_EQ(taskEditBody(true, false), TaskEditBody::countdown);
    EXPECT_EQ(taskEditBody(true, true), TaskEditBody::form);
    EXPECT_EQ(taskEditBody(false, false), TaskEditBody::form);
}

// A task without time taken counting down from zero, a wrong name or detail text, a done task
// counting down instead of up, or a countdown for a task not stored.
TEST(TaskEditPageStateTest, StartCountdownMakesTheTasksTimer) {
    TaskModel t = pageTask("Read");
    const TaskCountdown up = newTaskCountdown(t);
    EXPECT_EQ(up.name, "Read Timing Finished");
    EXPECT_EQ(up.targetDuration, Duration::zero());
    EXPECT_TRUE(up.isInitPositive);
    EXPECT_EQ(up.taskUuid, *t.uuid);
    EXPECT_EQ(up.state, CountdownState::unused);

    t.style = StyleModel{};
    t.style->timeTaken = 25min;
    const TaskCountdown down = newTaskCountdown(t);
    EXPECT_EQ(down.name, "Read Countdown Finished");
    EXPECT_EQ(down.detail, "Read 25min Countdown Finished");
    EXPECT_EQ(down.targetDuration, Duration(25min));
    EXPECT_FALSE(down.isInitPositive);

    t.done = true;
    EXPECT_TRUE(newTaskCountdown(t).isInitPositive);

    TaskModel unstored = pageTask("x");
    unstored.uuid.reset();
    EXPECT_THROW(newTaskCountdown(unstored), std::logic_error);
}

// A picked time landing on today's date (the tile's base) instead of the previous start's date
// or the placeholder day, or keeping seconds; a completion time losing its date.
TEST(TaskEditPageStateTest, PickedTimesKeepTheirDay) {
    const DateTime picked = wallDateTime({{2025, 3, 1}, 7, 30, 15, 0});
    const DateTime fresh = startTimeFromPick(std::nullopt, picked);
    const CivilDateTime f = fresh.civil();
    EXPECT_EQ(f.date, (CivilDate{0, 1, 1}));
    EXPECT_EQ(f.hour, 7);
    EXPECT_EQ(f.minute, 30);
    EXPECT_EQ(f.second, 0);
    const DateTime moved = startTimeFromPick(wallDateTime({{2025, 3, 5}, 9, 0, 0, 0}), wallDateTime({{2025, 3, 1}, 10, 15, 0, 0}));
    EXPECT_EQ(moved, wallDateTime({{2025, 3, 5}, 10, 15, 0, 0}));

    const DateTime stamp = DateTime::local(2024, 3, 5, 9, 7, 30);
    const DateTime repicked = completedAtFromPick(stamp, 18, 45);
    EXPECT_EQ(completionTimeText(repicked), "2024-03-05 18:45");
    EXPECT_FALSE(repicked.isUtc());
}
