// A task's own reminder through the process's NotificationService: asked for at the task's date
// and start time in the task's zone (the machine's for a floating task), only when the task
// should remind (a reminder style, a date, a start time, no parent), and cancelled by its id.
#pragma once

#include <cstdint>
#include <optional>

#include "model/task_model.hpp"
#include "platform/notification_service.hpp"
#include "platform/task.hpp"

namespace ksv {

// The request for the task stored under `uuid`; none when it should not remind.
std::optional<ReminderRequest> reminderRequestOf(const TaskModel& task, const Uuid& uuid);

// The notification id, or none when the task should not remind or the platform gave none.
// StateError when no service is configured.
Task<std::optional<std::int64_t>> scheduleTaskReminder(TaskModel task, Uuid uuid);

}  // namespace ksv
