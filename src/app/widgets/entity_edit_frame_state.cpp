/*
 * Turns each press on a record's edit page into a FrameOutcome that tells the page to stay open or
 * how to close. The presses are coroutines that read the controller's dirty mark, put a question
 * through the injected dialogs and then run one of the owner's callbacks. A failed check or a
 * thrown std::exception ends as text in message_ together with the outcome stay. Save and the
 * leave dialog share one saving path, while Delete, Restore and Del Forever share another for
 * asking and running. The record info functions at the end use none of this state and build their
 * rows from plain values.
 */
#include "app/widgets/entity_edit_frame_state.hpp"

#include <algorithm>

#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

std::string frameConfirmText() { return tr("Confirm", "确认", "確認", "Confirmar"); }
std::string frameRestoreText() { return tr("Restore", "恢复", "復元", "Restaurar"); }

}  // namespace

std::string frameDelForeverText() { return tr("Del Forever", "永久删除", "完全に削除", "Eliminar permanentemente"); }
std::string frameDeletedNoticeText() {
    return tr("Has been deleted.", "已被删除。", "すでに削除されています。", "Ha sido eliminado.");
}

// The switch has no default, so a compiler that checks enum coverage can point out a DraftType
// without a label. No kind at all gets the plain "Delete".
std::string deleteButtonLabel(std::optional<DraftType> kind) {
    if (!kind) return tr("Delete", "删除", "削除", "Eliminar");
    switch (*kind) {
        case DraftType::plan: return tr("Delete Plan", "删除计划", "計画を削除", "Eliminar Plan");
        case DraftType::trigger: return tr("Delete Trigger", "删除触发器", "トリガーを削除", "Eliminar Disparador");
        case DraftType::category: return tr("Delete Category", "删除分类", "カテゴリを削除", "Eliminar Categoría");
        case DraftType::progress:
            return tr("Delete Progress Account", "删除进度账户", "進捗アカウントを削除", "Eliminar cuenta de progreso");
        case DraftType::planPack: return tr("Delete Plan Pack", "删除计划包", "プランパックを削除", "Eliminar paquete de planes");
        case DraftType::planPackVariable: return tr("Delete Variable", "删除变量", "変数を削除", "Eliminar variable");
        case DraftType::clipping: return tr("Delete Clipping", "删除摘录", "クリッピングを削除", "Eliminar recorte");
        case DraftType::task:
        case DraftType::ptask: return tr("Delete Task", "删除任务", "タスクを削除", "Eliminar Tarea");
    }
    // Reached only by a value outside the cases above; without it such a value would run off the
    // end of the function.
    return tr("Delete", "删除", "削除", "Eliminar");
}

// The controller is kept by reference and must outlive this object; options, actions and dialogs
// are moved in and owned here.
EntityEditFrameState::EntityEditFrameState(EditControllerBase& controller, EntityEditFrameOptions options,
                                           EntityEditFrameActions actions, EntityEditFrameAsk ask)
    : controller_(controller), options_(std::move(options)), actions_(std::move(actions)), ask_(std::move(ask)) {}

std::string EntityEditFrameState::title() const {
    return controller_.isDirty() ? options_.title + " *" : options_.title;
}

FrameActionRow EntityEditFrameState::actionRow() const {
    FrameActionRow row;
    if (!options_.showActions) return row;
    // Deletion is tested before the live row is built, so a deleted record leaves showDelete and
    // showCopy false and the label empty, whatever the options say.
    if (controller_.isDeleted()) {
        row.kind = actions_.restore && actions_.deleteForever ? FrameActionRow::Kind::deletedActions
                                                              : FrameActionRow::Kind::deletedNotice;
        return row;
    }
    row.kind = FrameActionRow::Kind::live;
    // A button needs both permission and a callback: showDelete is true by default, yet an empty
    // remove still hides Delete.
    row.showDelete = options_.showDelete && static_cast<bool>(actions_.remove);
    row.deleteLabel = deleteButtonLabel(controller_.entityKind());
    row.showCopy = controller_.canCopy() && static_cast<bool>(actions_.copy);
    return row;
}

// Gives parameters only when the conflict flag, the record's kind, a route text for that kind and
// a uuid are all present; one missing part means there is no route to offer.
std::optional<std::map<std::string, std::string>> EntityEditFrameState::resolveConflictParams() const {
    if (!options_.inConflict) return std::nullopt;
    const std::optional<DraftType> kind = controller_.entityKind();
    if (!kind) return std::nullopt;
    const std::optional<std::string_view> type = draftTypeRouteText(*kind);
    const std::optional<Uuid> uuid = controller_.recordUuid();
    if (!type || !uuid) return std::nullopt;
    // The base64url form has no "+" or "/", so the uuid can stand in a route without clashing with
    // its separators.
    return std::map<std::string, std::string>{{"type", std::string(*type)}, {"uuid", uuid->toBase64Url()}};
}

bool EntityEditFrameState::saveCheck() {
    // An unchanged form passes even if its stored values would fail the check, so a record that is
    // already invalid can still be closed with Save.
    if (!controller_.isDirty()) return true;
    const std::vector<std::string> errors = controller_.errors();
    if (errors.empty()) return true;
    std::string joined;
    for (const std::string& e : errors) {
        // The break goes before every error except the first, so "a" and "b" become "a\nb" with
        // nothing trailing.
        if (!joined.empty()) joined += '\n';
        joined += e;
    }
    message_ = std::move(joined);
    return false;
}

Task<bool> EntityEditFrameState::confirmed(FrameConfirm request) {
    // Without a dialog the answer counts as no, and so does a dismissed one (nullopt) below; an
    // action runs only on an explicit yes.
    if (!ask_.confirm) co_return false;
    Task<std::optional<bool>> asking = ask_.confirm(std::move(request));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

// The action is held by reference across the wait. Callers pass members of actions_, so this
// object has to stay alive until the task ends.
Task<bool> EntityEditFrameState::ran(const std::function<Task<void>()>& action) {
    // A missing callback counts as not done, which keeps the page open, but it sets no message.
    if (!action) co_return false;
    try {
        // The call itself is inside the try as well, so an exception thrown before the task exists
        // is handled like one thrown while it runs.
        Task<void> running = action();
        co_await std::move(running);
    } catch (const std::exception& e) {
        Logger::instance().warning("An action of an edit page failed", e.what());
        message_ = e.what();
        co_return false;
    }
    co_return true;
}

Task<FrameOutcome> EntityEditFrameState::pressSave() {
    if (!saveCheck()) co_return FrameOutcome::stay;
    // With nothing to save the callback is skipped, but the page still closes with the saved
    // result.
    if (!controller_.isDirty()) co_return FrameOutcome::closeSaved;
    const bool saved = co_await ran(actions_.save);
    co_return saved ? FrameOutcome::closeSaved : FrameOutcome::stay;
}

Task<FrameOutcome> EntityEditFrameState::requestClose() {
    if (!controller_.isDirty()) co_return FrameOutcome::close;
    // With no dialog to ask, the page stays, since closing here would drop the changes silently.
    if (!ask_.unsavedChanges) co_return FrameOutcome::stay;
    Task<std::optional<bool>> asking = ask_.unsavedChanges(controller_.isCopy());
    const std::optional<bool> answer = co_await std::move(asking);
    // Three answers are told apart: dismissed stays, false closes and discards, true goes through
    // pressSave and takes its outcome, which may be stay.
    if (!answer) co_return FrameOutcome::stay;
    if (!*answer) co_return FrameOutcome::close;
    const FrameOutcome saved = co_await pressSave();
    co_return saved;
}

// GCC 12 destroys temporaries inside a co_await expression twice: every request and answer is
// a named value before it is awaited.
Task<FrameOutcome> EntityEditFrameState::pressCopy() {
    // Unsaved changes block copying: a notice without a Cancel button is shown and the copy
    // callback is not reached.
    if (controller_.isDirty()) {
        FrameConfirm notice{tr("Save before copying", "复制前请先保存", "コピーする前に保存してください", "Guarda antes de copiar"),
                            tr("Please save your changes before copying.", "复制前请先保存你的更改。",
                               "コピーする前に変更を保存してください。", "Guarda tus cambios antes de copiar."),
                            frameConfirmText(), false};
        const bool answered = co_await confirmed(std::move(notice));
        (void)answered;  // a notice: nothing follows whatever the answer
        co_return FrameOutcome::stay;
    }
    if (!actions_.copy) co_return FrameOutcome::stay;
    FrameConfirm question{options_.copyText, options_.copyText, frameConfirmText(), true};
    const bool yes = co_await confirmed(std::move(question));
    if (!yes) co_return FrameOutcome::stay;
    // Declared outside the try because the outcome is chosen after it. ran() does not fit here, as
    // copy reports a bool: false without an exception keeps the page open with no message.
    bool made = false;
    try {
        Task<bool> copying = actions_.copy();
        made = co_await std::move(copying);
    } catch (const std::exception& e) {
        Logger::instance().warning("Copying a record failed", e.what());
        message_ = e.what();
        co_return FrameOutcome::stay;
    }
    co_return made ? FrameOutcome::close : FrameOutcome::stay;
}

// The question is taken by value and so lives in the coroutine's own frame; the action is only a
// reference and must outlast the task.
Task<FrameOutcome> EntityEditFrameState::confirmThenRun(FrameConfirm question, const std::function<Task<void>()>& action,
                                                        FrameOutcome done) {
    const bool yes = co_await confirmed(std::move(question));
    if (!yes) co_return FrameOutcome::stay;
    const bool ok = co_await ran(action);
    co_return ok ? done : FrameOutcome::stay;
}

// Not a coroutine itself, it passes on the task of confirmThenRun; the question built here is
// moved into that task before this function returns. Only this action closes with closeDeleted.
Task<FrameOutcome> EntityEditFrameState::pressDelete() {
    return confirmThenRun({options_.deleteTitle, options_.confirmMessage, tr("Delete", "删除", "削除", "Eliminar"), true},
                          actions_.remove, FrameOutcome::closeDeleted);
}

// Shares confirmMessage with the two delete actions, so just the title and the button label tell
// the questions apart.
Task<FrameOutcome> EntityEditFrameState::pressRestore() {
    return confirmThenRun({frameRestoreText(), options_.confirmMessage, frameConfirmText(), true}, actions_.restore,
                          FrameOutcome::close);
}

Task<FrameOutcome> EntityEditFrameState::pressDeleteForever() {
    return confirmThenRun({frameDelForeverText(), options_.confirmMessage, frameDelForeverText(), true},
                          actions_.deleteForever, FrameOutcome::close);
}

std::vector<RecordInfoRow> syncInfoTiles(const SyncModel& sync, const std::map<std::string, std::string>* clientNames) {
    // With sync off a single row stands for the whole part, and version, status and modifier are
    // left out.
    if (!sync.enableSync)
        return {{"weather-overcast-symbolic", tr("Enable Sync", "启用同步", "同期を有効にする", "Activar sincronización"), "false"}};
    std::string by = sync.lastModifiedBy;
    // The empty id is handled before the lookup, so an entry with an empty key in clientNames is
    // never used.
    if (by.empty()) {
        by = tr("Local", "本地", "ローカル", "Local");
    } else if (clientNames) {
        if (auto it = clientNames->find(by); it != clientNames->end()) by = it->second;
    }
    // For example, version -1 is shown as "0" and 7 as "7". The explicit type lets max compare the
    // version with a plain int 0.
    return {
        // A row the service has never seen shows no version of its own (its mark is negative).
        {"emblem-synchronizing-symbolic", tr("Version", "版本", "バージョン", "Versión"),
         std::to_string(std::max<std::int64_t>(sync.version, 0))},
        {"view-refresh-symbolic", tr("Sync Status", "同步状态", "同期状態", "Estado de sincronización"),
         std::string(enumName(sync.syncStatus))},
        {"computer-symbolic", tr("Last Modified By", "最后修改者", "最終更新者", "Última modificación por"), std::move(by)},
    };
}

std::vector<RecordInfoRow> recordInfoRows(const std::optional<DateTime>& updatedAt,
                                          const std::optional<DateTime>& createdAt, const SyncModel& sync,
                                          const std::map<std::string, std::string>* clientNames) {
    std::vector<RecordInfoRow> rows{
        {"document-save-symbolic", tr("Update At", "更新于", "更新日時", "Actualizado el"),
         updatedAt ? updatedAt->toString() : "null"},
        {"list-add-symbolic", tr("Create At", "创建于", "作成日時", "Creado el"), createdAt ? createdAt->toString() : "null"},
    };
    // The returned vector lives for the whole loop, so its rows can be moved out. The result has
    // five rows with sync on and three with it off.
    for (RecordInfoRow& row : syncInfoTiles(sync, clientNames)) rows.push_back(std::move(row));
    return rows;
}

}  // namespace ksv
