// The new-account sheet without a display: the typed name, the mode (time or count), the sync
// switch, and Add, which trims the name, refuses a blank one with a message for beside the field
// and otherwise runs the submit handler once at a time (Add is not offered while an insert runs).
//
// submitNewAccount is the tracking page's handler: the insert after the last live account, then
// the sheet closes; at the account limit it shows "ProgressLimitExceededException: exceeded
// limit" before closing. Other failures are shown too and keep the sheet open.
#pragma once

#include <functional>
#include <string>

#include "model/enums.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

class NewAccountSheetState {
public:
    using Submit = std::function<Task<void>(std::string name, ProgressDebtMode mode, bool enableSync)>;
    explicit NewAccountSheetState(Submit submit) : submit_(std::move(submit)) {}

    const std::string& name() const { return name_; }
    ProgressDebtMode mode() const { return mode_; }
    bool enableSync() const { return enableSync_; }
    bool submitting() const { return submitting_; }
    // Add may be pressed: a name that is not blank and no insert running.
    bool canAdd() const;

    // A name typed after a refusal takes the refusal's message away.
    void setName(std::string name);
    void setMode(ProgressDebtMode mode) { mode_ = mode; }
    void setEnableSync(bool on) { enableSync_ = on; }
    // Nothing while an insert runs; a blank name is refused (nameMessage); true when the handler ran.
    Task<bool> add();
    // True, with the message set, when the name is blank: Add does nothing but say so.
    bool refuseBlankName();
    // Why Add was refused, said beside the Name field; empty while nothing was refused.
    const std::string& nameMessage() const { return nameMessage_; }

private:
    Submit submit_;
    std::string name_;
    ProgressDebtMode mode_ = ProgressDebtMode::time;
    bool enableSync_ = true;
    bool submitting_ = false;
    std::string nameMessage_;
};

// Where submitNewAccount reports.
struct NewAccountEffects {
    std::function<void()> closeSheet;
    std::function<void(std::string)> showMessage;
};

// Adds the account and closes the sheet; at the limit the notice first, then the close. Any other
// failure is shown and the sheet stays.
Task<void> submitNewAccount(AppDatabase& db, std::string name, ProgressDebtMode mode, bool enableSync,
                            NewAccountEffects effects);

}  // namespace ksv
