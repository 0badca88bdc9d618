// The "Select Date Range" dialog: a start row and an end row that open the date picker, the
// quick ranges "This Week", "Last 7 Days", "This Month" and "Last 30 Days", "Cancel" and
// "Confirm". Its state is DateRangeDialogState.
#pragma once

#include <optional>

#include "app/widgets/date_range_dialog_state.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// `first` and `last` bound what can be picked; `last` is also the day the quick ranges end on.
// The answer is (start, end) on "Confirm", none otherwise.
Task<std::optional<DateRange>> showDateRangeDialog(Gtk::Widget* over, CivilDate first, CivilDate last,
                                                   std::optional<DateRange> initial = std::nullopt);

}  // namespace ksv
