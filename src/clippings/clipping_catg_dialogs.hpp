// Creating and editing clipping categories. The add sheet ("Add Category": the name and the
// Deduplicate, Fetch title and Sync switches) stores a new category and closes; a blank name does
// nothing. The editor page reads its category once, then keeps its edits however often it is
// drawn again, on the generic edit page: Name, Seq, the rule words one per line, the two switches
// and the sync state, Save over saveClippingCatg and Delete over deleteCategory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;

// Completes when the sheet has closed; a failure to store stays in the sheet as its message.
Task<void> showAddClippingCategoryDialog(Gtk::Widget* over, AppDatabase& db);

class ClippingCatgEditPage {
public:
    // `close` gets the editor's outcome: closeSaved, closeDeleted or close.
    ClippingCatgEditPage(AppDatabase& db, Uuid categoryId, std::function<void(FrameOutcome)> close);
    ~ClippingCatgEditPage();
    ClippingCatgEditPage(const ClippingCatgEditPage&) = delete;
    ClippingCatgEditPage& operator=(const ClippingCatgEditPage&) = delete;

    Gtk::Widget& widget();
    std::string title() const;
    // Asks first while there are unsaved edits; always handled.
    bool handleBack();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
