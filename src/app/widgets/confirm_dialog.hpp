// The yes/no question before an action: a title, a plain message, "Cancel" and a button in the
// theme's error colour labelled with the action. Callers treat anything but true as "no".
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// True for the confirm button, false for "Cancel", none when the dialog was closed otherwise
// (Escape, the window's close button).
Task<std::optional<bool>> showConfirmDialog(Gtk::Widget* over, std::string title, std::string message,
                                            std::string confirmLabel, bool showCancel = true);

}  // namespace ksv
