/*
 * Works out plain values from a form controller or a task, keeping no state of its own, so the
 * answers can be asked for again after each edit. What the controller is not asked about, such as
 * a synced duration or an active countdown, comes in as an argument. A parent, a uuid and being a
 * copy decide most of the rows.
 */
#include "tasks/task_edit_page_state.hpp"

#include "model/duration_compact.hpp"
#include "model/task_date_time.hpp"
#include "platform/errors.hpp"
#include "platform/texts.hpp"
#include "tasks/task_edit_controller.hpp"

namespace ksv {

namespace {

// Folds two kinds of absence, no style and a style without a time taken, into one empty optional.
std::optional<Duration> taskEditTimeTaken(const TaskModel& task) {
    return task.style ? task.style->timeTaken : std::nullopt;
}

}  // namespace

bool canSyncDurationToPlan(const TaskEditController& form, bool durationSynced) {
    if (durationSynced || form.isCopy() || !form.current().planPk) return false;
    // Optionals also differ when just one of them is empty, so adding or clearing a duration
    // counts as a change. Going from none to 25 minutes gives true; setting it back to none gives
    // false again.
    return taskEditTimeTaken(form.current()) != taskEditTimeTaken(form.initial());
}

TaskEditRows taskEditRows(const TaskEditController& form, bool durationSynced) {
    const TaskModel& t = form.current();
    const bool topLevel = !t.link.parentId;
    const bool reminderOn = t.style && t.style->reminder.value_or(false);
    TaskEditRows rows;
    rows.reminder = topLevel;
    rows.reminderNotice = topLevel && t.startTime && reminderOn;
    rows.startTime = topLevel;
    rows.dateEditable = topLevel;
    rows.completedAt = t.done && t.completedAt;
    // A missing time taken and a stored zero both count as nothing to clear.
    rows.clearDuration = taskEditTimeTaken(t).value_or(Duration::zero()) > Duration::zero();
    rows.startCountdown = t.uuid.has_value() && !form.isCopy();
    rows.syncDuration = canSyncDurationToPlan(form, durationSynced);
    rows.subTasks = t.uuid.has_value() && !form.isCopy();
    rows.more = !form.isCopy();
    return rows;
}

EntityEditFrameOptions taskEditFrameOptions(const TaskEditController& form, bool countdownActive) {
    EntityEditFrameOptions o;
    o.title = form.isCopy() ? tr("Copy Task", "复制任务", "タスクをコピー", "Copiar tarea")
                            : tr("Edit Task", "编辑任务", "タスクを編集", "Editar tarea");
    o.deleteTitle = tr("Delete Task", "删除任务", "タスクを削除", "Eliminar tarea");
    o.confirmMessage = form.current().content;
    o.copyText = tr("Copy", "复制", "コピー", "Copiar");
    o.showDelete = !form.isCopy();
    o.showActions = !countdownActive;
    o.inConflict = form.inConflict();
    return o;
}

// An active but minimised countdown gives the form, yet taskEditFrameOptions() still drops the
// actions then, as it looks at countdownActive alone.
TaskEditBody taskEditBody(bool countdownActive, bool minimised) {
    return countdownActive && !minimised ? TaskEditBody::countdown : TaskEditBody::form;
}

TaskCountdown newTaskCountdown(const TaskModel& task) {
    if (!task.uuid) throw StateError("A task that is not stored has no countdown");
    const std::optional<Duration> taken = taskEditTimeTaken(task);
    // The empty case is tested before the value is read. Zero and negative durations fall below a
    // microsecond too, so they count up as well.
    if (!taken || *taken < std::chrono::microseconds(1))
        return TaskCountdown::countUp(
            task.content + tr(" Timing Finished", " 计时结束", " 計測終了", " Cronometraje terminado"), *task.uuid);
    // The leading space belongs to the text, which is joined straight onto the content or the
    // duration: "Read" becomes "Read Countdown Finished".
    const std::string finished = tr(" Countdown Finished", " 倒计时结束", " カウントダウン終了", " Cuenta atrás terminada");
    return TaskCountdown(*task.uuid, *taken, task.content + finished,
                         task.content + " " + formatDurationCompact(*taken) + finished, task.done);
}

DateTime startTimeFromPick(const std::optional<DateTime>& previous, const DateTime& picked) {
    const CivilDate day = previous ? previous->civil().date : CivilDate{0, 1, 1};
    const CivilDateTime clock = picked.civil();
    // Seconds and smaller parts become zero: 14:30:20 picked on the 9th, with a previous start on
    // the 5th, gives the 5th at 14:30:00.
    return wallDateTime({day, clock.hour, clock.minute, 0, 0});
}

DateTime completedAtFromPick(const DateTime& previous, int hour, int minute) {
    const CivilDateTime was = previous.civil();
    const CivilDate& d = was.date;
    // The stamp stays UTC or local as it was, and the picked hour and minute are read in that same
    // kind.
    return previous.isUtc() ? DateTime::utc(d.year, d.month, d.day, hour, minute)
                            : DateTime::local(d.year, d.month, d.day, hour, minute);
}

}  // namespace ksv
