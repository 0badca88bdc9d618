// Deleting a task or a potential task by uuid from the task screens, and cancelling a task's
// reminder. A task's booking is taken back and the row (with its sub-tasks) soft-deleted in one
// transaction; its reminder is cancelled after the commit, so a failed deletion never leaves a
// task without its reminder. A potential task is marked abandoned, which the generation of its
// day carries into the stored task.
#pragma once

#include "model/task_model.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

Task<void> deleteTaskById(AppDatabase& db, bool isPTask, Uuid uuid);

// Cancels the task's notification and clears its id on the row; nothing for a task without
// one. StateError "NotificationService not configured. Call configure() first." when it has
// one and no service is configured.
Task<void> cancelTaskReminder(AppDatabase& db, TaskModel task);

}  // namespace ksv
