// The "New Clipping" dialog over NewClippingDialogState: Content, Category and Number, the sync
// switch, and "Batch import", "Cancel" and "Add". Add keeps the dialog open with the duplicate
// message or a failure's text; Batch import closes it and opens the line import in its place.
// Every new clipping starts the title fetcher.
#pragma once

#include "clippings/new_clipping_dialog_state.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;

// Completes when the dialog (and a batch import it handed over to) has closed.
Task<void> showNewClippingDialog(Gtk::Widget* over, ProviderContainer& container, AppDatabase& db,
                                 NewClippingDialogParams params);

}  // namespace ksv
