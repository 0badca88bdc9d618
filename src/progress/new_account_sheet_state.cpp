/*
 * Holds what is typed into the new-account sheet, refuses a blank name and hands a trimmed copy to
 * the submit handler. submitting_ is set around the awaited handler, so a second Add is turned
 * away by canAdd(). submitNewAccount does the insert and reports through callbacks that may be
 * empty.
 */
#include "progress/new_account_sheet_state.hpp"

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

bool NewAccountSheetState::canAdd() const { return !submitting_ && !trimmed(name_).empty(); }

void NewAccountSheetState::setName(std::string name) {
    name_ = std::move(name);
    // Typing spaces alone leaves the message up, since the name is still blank.
    if (!trimmed(name_).empty()) nameMessage_.clear();
}

bool NewAccountSheetState::refuseBlankName() {
    if (!trimmed(name_).empty()) return false;
    nameMessage_ = tr("Name cannot be empty", "名称不能为空", "名前は空にできません", "El nombre no puede estar vacío");
    return true;
}

Task<bool> NewAccountSheetState::add() {
    if (refuseBlankName() || !canAdd()) co_return false;
    submitting_ = true;
    std::exception_ptr failure;
    try {
        co_await submit_(std::string(trimmed(name_)), mode_, enableSync_);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the rethrow, on success and failure alike; otherwise canAdd() would stay
    // false after a failed insert.
    submitting_ = false;
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

Task<void> submitNewAccount(AppDatabase& db, std::string name, ProgressDebtMode mode, bool enableSync,
                            NewAccountEffects effects) {
    std::exception_ptr failure;
    try {
        co_await db.progressDao().addProgressAccount(std::move(name), mode, enableSync);
    } catch (const ProgressLimitExceededException& e) {
        // failure stays null here, so control goes on to closeSheet below.
        if (effects.showMessage) effects.showMessage(e.what());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Logger::instance().error("A progress account could not be added", failure);
        if (effects.showMessage) effects.showMessage(describeError(failure));
        co_return;
    }
    if (effects.closeSheet) effects.closeSheet();
}

}  // namespace ksv
