// The editors of a plan's start time, one per form of its at value, each a modal dialog awaited
// on the loop: the clock time through the shared time dialog (the day start's too), the time
// word with its signed offset on four wheels, the order after or before a tag, and the free
// text. Each works on a copy and hands it back only on Confirm, and only when it passes the at
// value's checks; a refused Confirm keeps the dialog open with the message. The states behind
// the word and order dialogs are the start time field's (TimeWordSheetState, TagOrderDialogState).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/widgets/tag_picker_dialog.hpp"
#include "app/widgets/time_dialog.hpp"
#include "engine/at_spec.hpp"
#include "plans/start_time_field_state.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The free text, exactly as typed (no trimming, no check), or none.
Task<std::optional<std::string>> showStartTimeTextDialog(Gtk::Widget* over, std::string initialText);
// The clock form: the time dialog at the value's clock time, else at `now`; the copy with the
// picked hour and minute, every other field kept, or none.
Task<std::optional<AtSpec>> showStartClockDialog(Gtk::Widget* over, AtSpec spec, HourMinute now);
// The word form: word, sign, hours and minutes wheels; only those four fields change.
Task<std::optional<AtSpec>> showTimeWordSheet(Gtk::Widget* over, AtSpec spec);
// The order form: "after" / "before" and the tag, with the plan-tag picker behind a search
// button; only the order and the tag change.
Task<std::optional<AtSpec>> showTagOrderDialog(Gtk::Widget* over, AtSpec spec, TagSource planTags);

}  // namespace ksv
