// "Add Category" from the plans page: a name and the sync switch, "Cancel" and "Add". A blank
// name does nothing; "Add" stays disabled while the submit runs, the sheet closes when it
// succeeded and shows its failure otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The name "Add" submits: trimmed; none when nothing is left.
std::optional<std::string> addCategorySheetName(std::string_view typed);

using AddCategorySubmit = std::function<Task<void>(std::string name, bool enableSync)>;

// Completes when the sheet has closed.
Task<void> showAddCategorySheet(Gtk::Widget* over, AddCategorySubmit onSubmit);

}  // namespace ksv
