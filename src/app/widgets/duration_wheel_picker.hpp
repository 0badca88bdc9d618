// The duration picker: hours, minutes and seconds wheels (spin buttons that wrap), quick choices
// for the minutes and for clearing the seconds, "Cancel" and "Confirm". With a maximum, Confirm
// on a longer selection keeps the picker open with "Cannot exceed <maximum>". Its rules are
// DurationWheelState's.
#pragma once

#include <optional>

#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The confirmed duration (never above `maximum`), or none for "Cancel" and closing the window.
Task<std::optional<Duration>> showDurationWheelPicker(Gtk::Widget* over, Duration initial,
                                                      std::optional<Duration> maximum = std::nullopt);

}  // namespace ksv
