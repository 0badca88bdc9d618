// The whole-number picker of the progress screens' "+" and "-" and of a manual transfer: one
// wheel of 1 to 25, "Cancel" and "Confirm". The rows and the value are display-free here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

inline constexpr int kIntWheelLast = 25;
// "1" .. "25".
std::vector<std::string> intWheelRows();
// The row of a number, held to the wheel's range.
int intWheelRowOf(std::int64_t value);
inline std::int64_t intWheelValueAt(int row) { return row + 1; }

// The number confirmed, or none for "Cancel" and closing the window.
Task<std::optional<std::int64_t>> showIntWheelPicker(Gtk::Widget* over, std::int64_t initial = 1);

}  // namespace ksv
