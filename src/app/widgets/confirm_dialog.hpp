// The yes/no question before an action: a title, a plain message, "Cancel" and a button labelled
// with the action. A destructive action's button is in the theme's error colour and Return does
// not press it; a harmless one (showing another day) is the suggested, default answer.
// Callers treat anything but true as "no".
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

enum class ConfirmStyle {
    destructive,  // error-coloured button, no default response
    suggested,    // suggested-action button, the dialog's default response
};

struct ConfirmDialogOptions {
    bool showCancel = true;
    ConfirmStyle style = ConfirmStyle::destructive;
    // The dialog window's widget name, for callers and tests that look the dialog up; empty
    // keeps the toolkit's.
    std::string widgetName;
};

// True for the confirm button, false for "Cancel", none when the dialog was closed otherwise
// (Escape, the window's close button).
Task<std::optional<bool>> showConfirmDialog(Gtk::Widget* over, std::string title, std::string message,
                                            std::string confirmLabel, ConfirmDialogOptions options);
Task<std::optional<bool>> showConfirmDialog(Gtk::Widget* over, std::string title, std::string message,
                                            std::string confirmLabel, bool showCancel = true);

}  // namespace ksv
