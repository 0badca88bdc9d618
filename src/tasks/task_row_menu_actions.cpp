/*
 * Carries out the action chosen from a task row's menu by passing it to the matching database
 * operation. runTaskRowAction lets failures escape as exceptions; wrapping its Task in
 * runReportingTaskAction turns them into a log entry and a message. The question before a
 * permanent deletion is a separate step, which runTaskRowAction does not ask itself.
 */
#include "tasks/task_row_menu_actions.hpp"

#include "app/app_messenger.hpp"
#include "app/widgets/confirm_dialog.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_deletion.hpp"

namespace ksv {

// The entry and item are taken by value, so they live in the coroutine frame across each wait. An
// item that does not fit, such as materialize on a stored task or a move without a day, throws
// StateError before anything is written.
Task<void> runTaskRowAction(AppDatabase& db, TaskWrapper entry, TaskRowActionItem item) {
    const Uuid uuid = entry.uuid();
    switch (item.action) {
        case TaskRowAction::copy: co_await copyTaskById(db, uuid); co_return;
        case TaskRowAction::materialize: {
            const TaskWrapperPTask* p = entry.asPTask();
            if (!p) throw StateError("Only a virtual task can be materialized");
            co_await convertPTaskToTask(db, p->pTask, p->plan);
            co_return;
        }
        case TaskRowAction::abandon: co_await deleteTaskById(db, !entry.isTask(), uuid); co_return;
        case TaskRowAction::cancel: co_await deletePTaskById(db, uuid); co_return;
        case TaskRowAction::restore: co_await restoreTaskById(db, !entry.isTask(), uuid); co_return;
        case TaskRowAction::moveToDay:
            if (!item.day) throw StateError("No day to move the task to");
            co_await moveTaskToDate(db, entry, *item.day);
            co_return;
        case TaskRowAction::deleteForever: co_await deleteTaskForever(db, uuid); co_return;
    }
}

namespace {

// Rethrowing is the way to get the type back from an exception_ptr. Anything not derived from
// std::exception has no text, so it gets a general translated one.
std::string taskActionFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return tr("The action failed.", "操作失败。", "操作に失敗しました。", "La acción falló.");
    }
}

}  // namespace

Task<void> runReportingTaskAction(Task<void> work, std::string what) {
    try {
        co_await std::move(work);
    } catch (...) {
        const std::string text = taskActionFailureText(std::current_exception());
        // The label in what goes to the log only; the user sees the text alone.
        Logger::instance().warning(what + " failed", text);
        appMessengerKey.showMessage(text);
    }
}

Task<bool> confirmDeleteTaskForever(Gtk::Widget* over, TaskWrapper entry, std::string confirmLabel) {
    const std::string text = entry.content();
    const std::optional<bool> yes = co_await showConfirmDialog(
        over, tr("Delete Forever", "永久删除", "完全に削除", "Eliminar para siempre"),
        tr("\"" + text + "\" and its sub-tasks will be deleted for ever. This cannot be undone.",
           "“" + text + "”及其子任务将被永久删除，且无法恢复。",
           "「" + text + "」とそのサブタスクは完全に削除されます。元に戻せません。",
           "\"" + text + "\" y sus subtareas se eliminarán para siempre. No se puede deshacer."),
        std::move(confirmLabel));
    // An unanswered dialog gives nullopt, which counts as no.
    co_return yes == true;
}

}  // namespace ksv
