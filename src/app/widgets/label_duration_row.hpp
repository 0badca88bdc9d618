// A row of a label and a duration pushed to its two ends, the duration written compactly
// ("1h30m") in the value colour; both in the small title style.
#pragma once

#include <string>

#include "model/color.hpp"
#include "platform/clock.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// A managed widget.
Gtk::Widget* newLabelDurationRow(const std::string& label, Duration duration, Color valueColor);

}  // namespace ksv
