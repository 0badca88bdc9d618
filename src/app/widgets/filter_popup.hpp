// The active filter's editor over the page: a modal panel 280 wide holding a search form bound to
// filterProvider. Confirm sets (and saves) the filter and closes it; Clear saves the empty filter
// and closes it; Escape, the window's close or a press on the window beside it leaves the filter
// as it was.
#pragma once

#include "app/widgets/tag_picker_dialog.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

struct FilterPopupFields {
    bool simple = false;
    bool showTags = false;
    TagSource planTags{};
};

// Completes when the popup has closed.
Task<void> showFilterPopup(Gtk::Widget* over, ProviderContainer& container, FilterPopupFields fields);

}  // namespace ksv
