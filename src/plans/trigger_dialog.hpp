// The trigger dialog and the add-trigger menu. The dialog hosts one editor for one trigger and
// keeps no copy of it: the editor changes the controller directly, and the caller reads the
// controller's current trigger after a Save (or drops the controller after Cancel).
#pragma once

#include <optional>

#include "engine/trigger_examples.hpp"
#include "model/enums.hpp"
#include "plans/trigger_editors.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class TriggerEditController;

// The menu entries in order, each with its label and the two examples of its kind.
struct AddTriggerMenuEntry {
    EasyTriggerPattern pattern;
    std::string text;  // formatTriggerMenuLabel of the label, "e.g., " and the examples
};
std::vector<AddTriggerMenuEntry> addTriggerMenuEntries(const TriggerExample& examples);

// The chosen kind; none when the menu was closed.
Task<std::optional<EasyTriggerPattern>> showAddTriggerMenu(Gtk::Widget* over, TriggerExample examples);

// true: saved a valid trigger; false: Delete; none: cancelled or closed. `controller` must outlive
// the task.
Task<std::optional<bool>> showTriggerEditDialog(Gtk::Widget* over, TriggerEditController& controller,
                                                TriggerEditorContext context, bool preferEasyEditor = true,
                                                bool isNew = false);

}  // namespace ksv
