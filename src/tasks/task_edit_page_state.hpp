// The task edit page's rules without its widgets: which rows the form shows for the task as
// edited, the trailing buttons of its duration row, the options it hands the edit frame, which
// body it shows while a countdown runs, the countdown "Start Countdown" makes, and how a picked
// start time lands on the task.
#pragma once

#include <optional>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "engine/task_countdown.hpp"
#include "model/date_time.hpp"
#include "model/task_model.hpp"

namespace ksv {

class TaskEditController;

struct TaskEditRows {
    bool reminder = false;        // the reminder switch
    bool reminderNotice = false;  // the notice under it (when it has reasons)
    bool startTime = false;
    bool dateEditable = false;    // a sub-task shows its parent's date only
    bool completedAt = false;
    bool clearDuration = false;
    bool startCountdown = false;
    bool syncDuration = false;
    bool subTasks = false;
    bool more = false;
};
TaskEditRows taskEditRows(const TaskEditController& form, bool durationSynced);

// Only on a stored task's page of a task of a plan, once its time taken differs from what was
// opened, and not again after it was synced.
bool canSyncDurationToPlan(const TaskEditController& form, bool durationSynced);

// The frame's texts and switches: "Copy Task" or "Edit Task"; no action row while a countdown
// is active; no delete on a copy page; the conflict route for a task in conflict.
EntityEditFrameOptions taskEditFrameOptions(const TaskEditController& form, bool countdownActive);

enum class TaskEditBody { form, countdown };
TaskEditBody taskEditBody(bool countdownActive, bool minimised);

// What "Start Countdown" makes for the task as edited (StateError without a uuid): a count-up
// named "<content> Timing Finished" without a time taken (or below a microsecond); else a
// countdown from the time taken named "<content> Countdown Finished", counting up past its
// target when the task is done. Not prepared yet.
TaskCountdown newTaskCountdown(const TaskModel& task);

// A picked start time keeps only its clock: it lands on the date of the previous start time, or
// on 0000-01-01 when there was none.
DateTime startTimeFromPick(const std::optional<DateTime>& previous, const DateTime& picked);

// The completion stamp after a time was picked for it: the picked hour and minute on its date.
DateTime completedAtFromPick(const DateTime& previous, int hour, int minute);

}  // namespace ksv
