// The one-decimal picker of custom real accounts: a wheel of the whole part (0 to 100), ".", a
// wheel of the tenth (0 to 9), "Cancel" and "Confirm". The selection's rules are display-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct DecimalWheelSelection {
    int whole = 1;
    int tenth = 0;
    // The whole part truncated toward zero, the tenth of the fraction rounded half away from
    // zero (a fraction that rounds to ten carries into the whole part), both held to the wheels.
    static DecimalWheelSelection of(double value);
    double value() const { return whole + tenth / 10.0; }
    friend bool operator==(const DecimalWheelSelection&, const DecimalWheelSelection&) = default;
};
inline constexpr int kDecimalWheelWholeLast = 100;
std::vector<std::string> decimalWheelRows(int last);

// The number confirmed, or none for "Cancel" and closing the window.
Task<std::optional<double>> showDecimalWheelPicker(Gtk::Widget* over, double initial = 1.0);

}  // namespace ksv
