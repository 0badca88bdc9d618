// The "Select Timezone" dialog of the Language & Region card: a search field over every zone
// name of the tz database; a row closes it with that name.
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The chosen name, or none for Cancel and a dismissed dialog. The current zone's row is marked.
Task<std::optional<std::string>> showTimezonePicker(Gtk::Widget* over, std::optional<std::string> current);

}  // namespace ksv
