#include "engine/task_reminders.hpp"

#include "model/task_date_time.hpp"

namespace ksv {

std::optional<ReminderRequest> reminderRequestOf(const TaskModel& task, const Uuid& uuid) {
    if (!task.shouldRemind()) return std::nullopt;
    const DateTime at = TaskDateTime::of(task.date, task.startTime, task.timezone).toDateTime();
    return ReminderRequest{uuid.toString(), task.content, WallTime(Duration(at.microsecondsSinceEpoch())), {}, {}};
}

Task<std::optional<std::int64_t>> scheduleTaskReminder(TaskModel task, Uuid uuid) {
    auto service = NotificationService::shared();
    auto request = reminderRequestOf(task, uuid);
    if (!request) co_return std::nullopt;
    co_return co_await service->schedule(std::move(*request));
}

}  // namespace ksv
