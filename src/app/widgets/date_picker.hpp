// The date picker: a calendar in a modal dialog that offers only the days between two bounds.
// Date fields pick between earliestPickableDate and latestPickableDate; the date-range dialog
// narrows the bounds to its own range.
#pragma once

#include <optional>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

inline constexpr CivilDate earliestPickableDate() { return CivilDate{2020, 1, 1}; }
inline constexpr CivilDate latestPickableDate() { return CivilDate{2050, 1, 1}; }

// What the picker opens with: the day shown first and the bounds.
struct DatePickRequest {
    CivilDate initial;
    CivilDate first;
    CivilDate last;
};

// The pickable day nearest to `date`: the first bound before it, the last bound after it. With
// bounds that cross (first after last) the first bound wins, as the picker opens on it.
CivilDate nearestPickableDate(CivilDate date, CivilDate first, CivilDate last);

// The picked day, or none when the picker was cancelled or closed. The calendar cannot leave the
// bounds: a day or month outside them moves the selection to the nearest bound.
Task<std::optional<CivilDate>> showDatePicker(Gtk::Widget* over, DatePickRequest request);

}  // namespace ksv
