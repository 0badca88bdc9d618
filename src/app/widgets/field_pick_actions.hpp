// What a tap on a date or duration field of the item editors does (the date and duration rows
// call these): release the keyboard focus, open the picker over the field, and hand a picked
// value to the field's change callback only if the field is still shown by then. Dismissing the
// picker changes nothing.
#pragma once

#include <functional>
#include <optional>

#include "model/civil_date.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// Opens the date picker on the field's date (`today` when it has none), between
// earliestPickableDate and latestPickableDate.
Task<void> pickDateForField(Gtk::Widget& field, std::optional<CivilDate> date, CivilDate today,
                            std::function<void(CivilDate)> onChanged);

// Opens the duration picker on the field's duration, without a maximum.
Task<void> pickDurationForField(Gtk::Widget& field, Duration duration, std::function<void(Duration)> onChanged);

}  // namespace ksv
