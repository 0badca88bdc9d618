/*
 * Holds the working copy of a task or potential task while its page edits it, and builds the texts
 * for reminders and completion times. Each setter copies current(), changes the copy and hands it
 * to setValue, so a change that spans several fields arrives as one value. Nothing here writes to
 * the database. A task form and a potential task form differ in how they treat the day of a start
 * time.
 */
#include "tasks/task_edit_controller.hpp"

#include <cstdio>

#include "model/task_date_time.hpp"
#include "platform/texts.hpp"

namespace ksv {

TaskEditController::TaskEditController(TaskModel task, bool isCopy, std::optional<Uuid> copiedFrom)
    : EditController(std::move(task)), isCopy_(isCopy), copiedFrom_(std::move(copiedFrom)) {}

// Compares with the initial value, so a date changed and then set back counts as unchanged.
bool TaskEditController::dateOrStateChanged() const {
    return current().date != initial().date || current().done != initial().done ||
           current().deleted != initial().deleted;
}

std::unique_ptr<TaskEditController> TaskEditController::copy() const {
    // The copy of a copy would stand after a task that is not stored: it is refused by canCopy,
    // and placed after the original should it be made anyway.
    std::optional<Uuid> source = current().uuid ? current().uuid : copiedFrom_;
    return std::make_unique<TaskEditController>(current().clone(false), true, std::move(source));
}

void TaskEditController::setContent(std::string text) {
    TaskModel t = current();
    t.content = std::move(text);
    setValue(std::move(t));
}

void TaskEditController::setDone(bool done) {
    TaskModel t = current();
    t.done = done;
    setValue(std::move(t));
}

void TaskEditController::setCompletedAt(std::optional<DateTime> at) {
    TaskModel t = current();
    t.completedAt = std::move(at);
    setValue(std::move(t));
}

// Sets both fields in one setValue, so no state is passed on that is done without a completion
// time, or the reverse.
void TaskEditController::setCompleted(bool done, const DateTime& now) {
    TaskModel t = current();
    t.done = done;
    if (done) t.completedAt = now;
    else t.completedAt.reset();
    setValue(std::move(t));
}

// Leaves the start time alone, even if that holds another day; changeDate moves both.
void TaskEditController::setDate(std::optional<DateTime> date) {
    TaskModel t = current();
    t.date = std::move(date);
    setValue(std::move(t));
}

void TaskEditController::changeDate(std::optional<DateTime> date) {
    TaskModel t = current();
    // The start time carries a day of its own, which has to follow: 10 May 14:30:15 with the new
    // date 12 May becomes 12 May 14:30:15. When the date is removed the start time stays as it
    // was.
    if (date && t.startTime) {
        const CivilDateTime clock = t.startTime->civil();
        t.startTime = wallDateTime({date->civil().date, clock.hour, clock.minute, clock.second, 0});
    }
    t.date = std::move(date);
    setValue(std::move(t));
}

void TaskEditController::setStartTime(std::optional<DateTime> time) {
    TaskModel t = current();
    t.startTime = std::move(time);
    setValue(std::move(t));
}

void TaskEditController::setReminder(bool on) {
    TaskModel t = current();
    if (!t.style) t.style = StyleModel{};
    t.style->reminder = on;
    setValue(std::move(t));
}

void TaskEditController::setTimeTaken(std::optional<Duration> taken) {
    TaskModel t = current();
    if (!t.style) {
        // Clearing a duration that was never there must not create an empty style, so the value is
        // left untouched.
        if (!taken) return;
        t.style = StyleModel{};
    }
    t.style->timeTaken = taken;
    setValue(std::move(t));
}

void TaskEditController::setStyle(std::optional<StyleModel> style) {
    TaskModel t = current();
    t.style = std::move(style);
    setValue(std::move(t));
}

void TaskEditController::setLink(LinkModel link) {
    TaskModel t = current();
    t.link = std::move(link);
    setValue(std::move(t));
}

PTaskEditController::PTaskEditController(PTask pTask, Plan plan, bool isCopy)
    : EditController(std::move(pTask)), plan_(std::move(plan)), isCopy_(isCopy) {}

std::unique_ptr<PTaskEditController> PTaskEditController::copy() const {
    PTask p = current();
    // Without the uuid the copy does not stand for the stored original.
    p.uuid.reset();
    p.content = "Clone - " + p.content;
    p.seq += 1;
    return std::make_unique<PTaskEditController>(std::move(p), plan_, true);
}

void PTaskEditController::setContent(std::string text) {
    PTask p = current();
    p.content = std::move(text);
    setValue(std::move(p));
}

void PTaskEditController::setStartTime(std::optional<DateTime> time) {
    PTask p = current();
    if (time) {
        // Only hour and minute are taken from the given time; the day comes from whichDay. With
        // whichDay 10 May, a time of 3 January 09:05:40 is kept as 10 May 09:05:00.
        const CivilDateTime clock = time->civil();
        p.startTime = wallDateTime({p.whichDay.civil().date, clock.hour, clock.minute, 0, 0});
    } else {
        p.startTime.reset();
    }
    setValue(std::move(p));
}

// Gives at most one reason, the first that applies: a task both deleted and done is reported as
// deleted only. An empty result means none of these checks stands in the way.
std::vector<std::string> reminderNoticeReasons(const TaskModel& task, const std::string& defaultZone,
                                               const DateTime& now) {
    if (task.deleted)
        return {tr("Task is already deleted", "任务已被删除", "タスクはすでに削除されています", "La tarea ya está eliminada")};
    if (task.done)
        return {tr("Task is already completed", "任务已完成", "タスクはすでに完了しています", "La tarea ya está completada")};
    if (!task.date) return {tr("No date set", "未设置日期", "日付が設定されていません", "No hay fecha")};
    std::optional<std::string> zone = task.timezone;
    // The default zone only fills in for a task without one; an empty default leaves the zone
    // unset.
    if (!task.hasTimezone()) zone = defaultZone.empty() ? std::nullopt : std::optional<std::string>(defaultZone);
    const DateTime start = TaskDateTime::of(task.date, task.startTime, zone).toDateTime();
    // A start exactly at now has not passed yet.
    if (start.isBefore(now))
        return {tr("Start time has passed", "开始时间已过", "開始時刻を過ぎています", "La hora de inicio ya pasó")};
    return {};
}

std::string reminderNoticeTitle() {
    return tr("This task will not remind you because:", "此任务不会提醒你，因为：", "このタスクは次の理由で通知されません：",
              "Esta tarea no te lo recordará porque:");
}

std::string completionTimeText(const DateTime& at) {
    // Uses the clock fields of at as they are and drops the seconds, giving for example 2024-03-05
    // 09:07.
    const CivilDateTime c = at.civil();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld-%02d-%02d %02d:%02d", static_cast<long long>(c.date.year),
                  c.date.month, c.date.day, c.hour, c.minute);
    return buffer;
}

}  // namespace ksv
