/*
 * Joins a select tile and a reason chip to the live list of accounts. The constructor subscribes,
 * and each value goes through Parts::show, which stores the list, refills the choices, sets the
 * row's visibility and then tells the owner. Picks and presses leave through the callbacks in the
 * options, and the owner's values come in through set().
 */
#include "tasks/progress_account_row.hpp"

#include <gtkmm/widget.h>

#include "app/progress_providers.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

struct ProgressAccountRow::Parts {
    // Declared before the tile and the chip, since the chip is built from its values and the
    // constructor's argument has been moved from by then.
    ProgressAccountRowOptions options;
    SelectPickerTile tile;
    PgReasonChip chip;
    std::optional<std::vector<ProgressDebtModel>> accounts;
    // Declared after the tile and the chip, so the subscription ends before the widgets it updates
    // are destroyed.
    ProviderSubscription sub;
    bool quiet = false;  // the first value, while the owner is still building

    // The callbacks capture this, so a Parts must stay at one address; the row keeps it behind a
    // unique_ptr.
    explicit Parts(ProgressAccountRowOptions o)
        : options(std::move(o)),
          tile("folder-symbolic", [] { return tr("Progress Account", "进度账户", "進捗アカウント", "Cuenta de progreso"); },
               [] { return tr("None", "无", "なし", "Ninguna"); },
               [this](std::optional<Uuid> account) {
                   if (options.editable && options.onAccount) options.onAccount(account);
               }),
          chip(options.isPlan, options.editable, [this](PgReason reason) {
              if (options.onReason) options.onReason(reason);
          }) {}

    // A value without a list clears the stored one, so accounts() returns null again and the row
    // hides.
    void show(const AsyncValue<std::vector<ProgressDebtModel>>& value) {
        if (const auto* list = value.valueOrNull()) accounts = *list;
        else accounts.reset();
        std::vector<PickerChoice> choices;
        // An account without a uuid is left out, as a pick is reported by uuid.
        if (accounts)
            for (const ProgressDebtModel& a : *accounts)
                if (a.uuid) choices.push_back({*a.uuid, a.name});
        tile.setChoices(std::move(choices));
        tile.widget().set_visible(accounts && !accounts->empty());
        if (!quiet && options.onAccountsChanged) options.onAccountsChanged();
    }
};

ProgressAccountRow::ProgressAccountRow(ProviderContainer& container, ProgressAccountRowOptions options)
    : parts_(std::make_unique<Parts>(std::move(options))) {
    Parts& p = *parts_;
    p.tile.setTappable(p.options.editable);
    p.chip.widget().set_no_show_all(true);
    p.tile.setTrailing(&p.chip.widget());
    // Keeps a show_all() on a parent container from revealing the row before there are accounts.
    p.tile.widget().set_no_show_all(true);
    p.tile.widget().hide();
    // The listen call can deliver the current value before it returns, when the owner does not
    // hold the finished row yet, so onAccountsChanged is held back meanwhile.
    p.quiet = true;
    p.sub = container.listen(
        pgrsProvider,
        [this](const std::optional<AsyncValue<std::vector<ProgressDebtModel>>>&,
               const AsyncValue<std::vector<ProgressDebtModel>>& v) { parts_->show(v); },
        nullptr, true);
    p.quiet = false;
}

ProgressAccountRow::~ProgressAccountRow() = default;

Gtk::Widget& ProgressAccountRow::widget() { return parts_->tile.widget(); }

const std::vector<ProgressDebtModel>* ProgressAccountRow::accounts() const {
    return parts_->accounts ? &*parts_->accounts : nullptr;
}

void ProgressAccountRow::set(std::optional<Uuid> account, std::optional<PgReason> reason, bool showReason) {
    Parts& p = *parts_;
    p.tile.set(account);
    p.chip.set(reason);
    p.chip.widget().set_visible(showReason);
}

void ProgressAccountRow::retitle() { parts_->tile.retitle(); }

}  // namespace ksv
