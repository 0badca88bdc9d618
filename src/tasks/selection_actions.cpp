/*
 * Builds the counted texts of the confirmations and carries out the bulk delete. Both questions
 * embed countedTasksText, so they agree on the plural form. The delete does its database work in
 * one transaction, whose result, the tasks it really deleted, then drives the cancelling of
 * reminders.
 */
#include "tasks/selection_actions.hpp"

#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "engine/task_bookings.hpp"
#include "platform/plural_text.hpp"
#include "platform/texts.hpp"
#include "tasks/task_deletion.hpp"

namespace ksv {

std::string countedTasksText(std::int64_t count) {
    const std::string n = std::to_string(count);
    if (isPluralOne(AppLocalizations::current().language(), count))
        return tr(n + " task", n + " 个任务", n + " 件のタスク", n + " tarea");
    return tr(n + " tasks", n + " 个任务", n + " 件のタスク", n + " tareas");
}

std::string deleteTasksQuestion(std::int64_t count) {
    const std::string counted = countedTasksText(count);
    return tr("Are you sure you want to delete " + counted + "?", "确定要删除" + counted + "吗？",
              counted + "を削除してもよろしいですか？", "¿Seguro que quieres eliminar " + counted + "?");
}

std::string noDateTasksQuestion(std::int64_t count) {
    const std::string counted = countedTasksText(count);
    return tr("Are you sure you want to set " + counted + " to no date?", "确定要将" + counted + "设为无日期吗？",
              counted + "を日付なしにしてもよろしいですか？",
              "¿Seguro que quieres dejar " + counted + " sin fecha?");
}

Task<void> deleteSelectedTasks(AppDatabase& db, std::vector<Uuid> uuids) {
    if (uuids.empty()) co_return;
    // Capturing uuids by reference works because the parameter lives in the coroutine's frame
    // until the transaction has been awaited.
    auto body = [&db, &uuids](Tx& tx) {
        std::vector<TaskModel> deleted;
        // Reads the tasks before the soft delete below. Read afterwards they would count as
        // deleted already, and the check would skip them with their bookings still in place.
        for (TaskModel& task : db.taskDao().tasksWithSubTasks(tx, uuids)) {
            if (task.deleted) continue;
            revertTaskProgress(tx, db, task, ProgressLogReason::taskDeleted);
            deleted.push_back(std::move(task));
        }
        // A selection can mix tasks and potential tasks, so the same ids go to both DAOs.
        db.taskDao().softDeleteTasks(tx, uuids);
        db.pTaskDao().softDeletePTasks(tx, uuids);
        return deleted;
    };
    const std::vector<TaskModel> deleted = co_await db.transaction(body);
    // Goes by the transaction's result, so a task that was already deleted is not handled again.
    for (const TaskModel& task : deleted)
        if (task.notificationId) co_await cancelTaskReminder(db, task);
}

}  // namespace ksv
