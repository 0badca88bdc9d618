// The panels and dialogs of the progress screens: the new-account sheet, the three "Adjust Total
// Completed" panels, the "Switch Mode" dialog, and the balance transfer's dialogs behind the
// TransferDialogs port. Each is shown modally and awaited; none stores anything itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/enums.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"
#include "progress/balance_transfer.hpp"
#include "progress/new_account_sheet_state.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// "Add": Cancel, the name, Time or Count, the sync switch. The sheet closes itself only on
// Cancel; `close` (handed to the submit handler's caller through the returned function) closes it.
// Completes when the sheet is gone.
Task<void> showNewProgressAccountSheet(Gtk::Widget* over, NewAccountSheetState::Submit submit,
                                       std::function<void()>* closeSheet);

// The confirmed total, or none; a field that does not read keeps the panel open with "Invalid".
Task<std::optional<Duration>> showAdjustTotalDurationDialog(Gtk::Widget* over, std::int64_t totalMs);
Task<std::optional<std::int64_t>> showAdjustTotalIntDialog(Gtk::Widget* over, std::int64_t total, std::string label);
Task<std::optional<double>> showAdjustTotalFloatDialog(Gtk::Widget* over, double total);

// "Switch Mode": Time or Count, the current one checked; none when dismissed.
Task<std::optional<ProgressDebtMode>> showSwitchModeDialog(Gtk::Widget* over, ProgressDebtMode current);

// The transfer's dialogs over a widget of the editor; stillShown follows the widget's life.
std::unique_ptr<TransferDialogs> newTransferDialogs(Gtk::Widget& over);

// Texts the page and the dialogs share.
std::string progressModeLabel(ProgressDebtMode mode);
std::string progressModeIcon(ProgressDebtMode mode);

}  // namespace ksv
