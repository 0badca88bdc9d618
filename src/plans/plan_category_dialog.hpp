// The editor of one plan category ("Edit Category", or "Add Category" without a uuid) on the
// generic edit page: Name, "Description (optional)", "Sequence", the enabled switch with its
// notice, the sync switch (fixed for a stored category); Save and Delete. It loads the category
// first and shows a failed load's error instead of waiting for ever.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/uuid.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;

class PlanCategoryDialog {
public:
    // `close` gets the editor's outcome: closeSaved, closeDeleted or close.
    PlanCategoryDialog(ProviderContainer& container, AppDatabase& db, std::optional<Uuid> category,
                       std::function<void(FrameOutcome)> close);
    ~PlanCategoryDialog();
    PlanCategoryDialog(const PlanCategoryDialog&) = delete;
    PlanCategoryDialog& operator=(const PlanCategoryDialog&) = delete;

    Gtk::Widget& widget();
    std::string title() const;
    // Asks first while there are unsaved edits; always handled.
    bool handleBack();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
