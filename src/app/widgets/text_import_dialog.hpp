// The paste-or-file import as a large modal dialog over its display-free state: a text area, the
// import button, "From File" through the desktop's file dialog, a busy mark and the error line.
#pragma once

#include <optional>
#include <string>

#include "app/widgets/text_import_dialog_state.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// "success" after an import that succeeded; none when the dialog was closed without one.
Task<std::optional<std::string>> showTextImportDialog(Gtk::Widget* over, TextImportDialogOptions options);

}  // namespace ksv
