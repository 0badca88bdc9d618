// The write side of the task and potential-task pages: an edited task stored with everything
// that follows from the change, a copy stored as a new task, an edited potential task, and a
// task's time taken written back into its plan's style.
//
// An edited task is one transaction: the stored row is read inside it, the progress bookings the
// change of account, reason or time taken calls for, a new parent checked against cycles, the
// row written, and its sub-tasks at every depth given its date, done flag and deletion. What
// leaves the database (the reminder cancelled or armed) happens only after the commit, so a save
// that fails leaves the task, its sub-tasks, the accounts and the reminders as they were, and the
// page keeps the edit with the error. A failure after the commit (the notification platform
// refusing a reminder) cannot undo the save: it is logged and handed back for the page to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/ptask.hpp"
#include "model/task_model.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class TaskEditController;
class PTaskEditController;

// One booking a saved change makes on an account, with the figures it moves.
struct TaskLinkBooking {
    Uuid account;
    ProgressLogReason reason = ProgressLogReason::taskLink;
    Duration duration{0};
    std::int64_t times = 0;
    bool changeTotals = true;
    bool changeBalance = true;
    friend bool operator==(const TaskLinkBooking&, const TaskLinkBooking&) = default;
};

// The bookings that take a task from `before` to `after`. A task that leaves an account, or
// changes the reason it books under (a planned task moves the totals only), takes back its time
// and one count there (taskUnlink) and books them on the new side (taskLink); on the same account
// and reason a changed time taken books the difference (taskDurationChanged). A task in the trash
// books nothing: its booking was taken back when it was deleted.
std::vector<TaskLinkBooking> taskLinkBookings(const TaskModel& before, const TaskModel& after);

// What the task's reminder needs after the change: cancelled, armed again, both (a moved or
// reworded reminder), or nothing. Only a live open task without parent, with a reminder, a date
// and a start time keeps one.
struct ReminderSteps {
    bool cancel = false;
    bool schedule = false;
    friend bool operator==(const ReminderSteps&, const ReminderSteps&) = default;
};
ReminderSteps reminderStepsAfterEdit(const TaskModel& before, const TaskModel& after);

// What a save stored (a copy's new uuid) and what went wrong after the commit; the data are
// saved either way.
struct TaskSaveOutcome {
    std::optional<Uuid> copy;
    std::vector<std::string> followUpFailures;
};

// Stores `edited` (a stored task with its uuid) over its row, as described above; nothing when
// it equals `opened`. StateError "Task not found" when the task was deleted for ever meanwhile;
// ArgumentError "A task cannot be its own ancestor" for a parent inside its own subtree.
Task<TaskSaveOutcome> saveEditedTask(AppDatabase& db, TaskModel opened, TaskModel edited);
// The form's save: a copy form stores its copy, any other its edit when it is dirty.
Task<TaskSaveOutcome> saveTaskForm(AppDatabase& db, const TaskEditController& form);

// Stores the copy as a new task: right after the task it was copied from when it shares its day
// (the day renumbered when the gap is used up), else where a new task of its day goes; a fresh
// sync part and no notification id; its time booked on its account (taskCopied) in the same
// transaction; its reminder armed after the commit.
Task<TaskSaveOutcome> saveTaskCopy(AppDatabase& db, TaskModel copy, std::optional<Uuid> copiedFrom);

// Stores the edited potential task (content and start time; marked changed). Nothing when
// unchanged; StateError "PTask not found" when it is gone; "PTask draft not supported" for a copy
// form, which cannot be stored as a potential task.
Task<void> saveEditedPTask(AppDatabase& db, PTask opened, PTask edited);
Task<void> savePTaskForm(AppDatabase& db, const PTaskEditController& form);

// The plan's style takes the time taken (none clears it; a plan without style and no time stays
// without style). StateError "Plan not found".
Task<void> syncPlanTimeTaken(AppDatabase& db, Uuid plan, std::optional<Duration> timeTaken);

}  // namespace ksv
