// A small modal dialog that picks an hour and a minute with two spin buttons (24-hour clock):
// the day start of the settings and the plan editor's times.
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct HourMinute {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const HourMinute&, const HourMinute&) = default;
};

// The chosen time, or none when the dialog was cancelled or dismissed. `title` is its help text.
Task<std::optional<HourMinute>> showTimeDialog(Gtk::Widget* over, std::string title, HourMinute initial);

}  // namespace ksv
