// The progress account row of the relations sections: "Progress Account" over the live list of
// accounts (pgrsProvider) with the reason chip at its end, hidden while there is no account to
// choose. It reports picks and chip presses; the owner writes its form and hands the values back
// with set(). Its own account list is what the sections' summaries name the account from.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/enums.hpp"
#include "model/progress_debt_model.hpp"
#include "model/uuid.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

struct ProgressAccountRowOptions {
    bool isPlan = false;    // a plan books as planned unless switched; a task shows its reason
    bool editable = true;   // a read-only row shows the account and opens nothing
    std::function<void(std::optional<Uuid>)> onAccount;  // none: "None"
    std::function<void(PgReason)> onReason;
    std::function<void()> onAccountsChanged;  // the list loaded, changed or failed
};

class ProgressAccountRow {
public:
    ProgressAccountRow(ProviderContainer& container, ProgressAccountRowOptions options);
    ~ProgressAccountRow();
    ProgressAccountRow(const ProgressAccountRow&) = delete;
    ProgressAccountRow& operator=(const ProgressAccountRow&) = delete;

    Gtk::Widget& widget();
    // Null while the list loads or after it failed.
    const std::vector<ProgressDebtModel>* accounts() const;
    void set(std::optional<Uuid> account, std::optional<PgReason> reason, bool showReason);
    void retitle();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
