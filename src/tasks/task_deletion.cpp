/*
 * Deletes an entry by uuid: a potential task is only marked abandoned, while a task is unbooked
 * and soft-deleted in one transaction and then loses its reminder.
 */
#include "tasks/task_deletion.hpp"

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "engine/task_bookings.hpp"
#include "platform/notification_service.hpp"

namespace ksv {

Task<void> cancelTaskReminder(AppDatabase& db, TaskModel task) {
    if (!task.notificationId || !task.uuid) co_return;
    auto service = NotificationService::shared();
    // The service goes first: if it throws, the id stays on the row.
    co_await service->cancel(*task.notificationId);
    co_await db.taskDao().setNotificationId(*task.uuid, std::nullopt);
}

Task<void> deleteTaskById(AppDatabase& db, bool isPTask, Uuid uuid) {
    if (isPTask) {
        co_await db.pTaskDao().markAbandoned(uuid);
        co_return;
    }
    auto body = [&db, uuid](Tx& tx) {
        auto task = db.taskDao().getTask(tx, uuid);
        // A task already deleted had its booking taken back when it was deleted.
        if (task && !task->deleted) revertTaskProgress(tx, db, *task, ProgressLogReason::taskDeleted);
        const Uuid one[] = {uuid};
        db.taskDao().softDeleteTasks(tx, one);
        // This is the row as read before the deletion, which still holds the notification id to
        // cancel.
        return task;
    };
    const auto task = co_await db.transaction(body);
    if (task) co_await cancelTaskReminder(db, *task);
}

}  // namespace ksv
