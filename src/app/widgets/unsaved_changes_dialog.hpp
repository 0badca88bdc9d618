// The question an editor asks before it is left with unsaved edits: Save (true), Discard
// (false), or nothing when the dialog is dismissed (Escape, closing it). In create-copy mode it
// asks whether to create the copy of a new item instead.
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct UnsavedChangesTexts {
    std::string title;
    std::string message;
    std::string discard;
    std::string save;
};
// In the current language.
UnsavedChangesTexts unsavedChangesTexts(bool createCopy);

// Shown modal over `over`'s window and awaited on the loop.
Task<std::optional<bool>> showUnsavedChangesDialog(Gtk::Widget* over, bool createCopy = false);

}  // namespace ksv
