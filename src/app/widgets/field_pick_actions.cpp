/*
 * Runs a picker for a field and delivers the picked value once the wait is over, provided the
 * field is still shown.
 */
#include "app/widgets/field_pick_actions.hpp"

#include "app/widgets/date_picker.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/widget_life.hpp"

namespace ksv {

Task<void> pickDateForField(Gtk::Widget& field, std::optional<CivilDate> date, CivilDate today,
                            std::function<void(CivilDate)> onChanged) {
    // Set up before the wait, since the field may go away while the picker is open; afterwards the
    // watch is asked, not the field.
    WidgetLifeWatch watch(field);
    releaseKeyboardFocus(field);
    const std::optional<CivilDate> picked =
        co_await showDatePicker(&field, {date.value_or(today), earliestPickableDate(), latestPickableDate()});
    if (picked && watch.shown() && onChanged) onChanged(*picked);
}

Task<void> pickDurationForField(Gtk::Widget& field, Duration duration, std::function<void(Duration)> onChanged) {
    WidgetLifeWatch watch(field);
    releaseKeyboardFocus(field);
    const std::optional<Duration> picked = co_await showDurationWheelPicker(&field, duration);
    // A dismissed picker gives nullopt, and an empty callback is skipped.
    if (picked && watch.shown() && onChanged) onChanged(*picked);
}

}  // namespace ksv
