#include "app/widgets/date_picker.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "model/task_date_time.hpp"
#include "platform/texts.hpp"

namespace ksv {

CivilDate nearestPickableDate(CivilDate date, CivilDate first, CivilDate last) {
    if (date < first) return first;
    if (date > last) return first > last ? first : last;
    return date;
}

namespace {

// Gtk::Calendar counts months from 0.
CivilDate datePickerCalendarDate(Gtk::Calendar& calendar) {
    guint year = 0, month = 0, day = 0;
    calendar.get_date(year, month, day);
    return CivilDate{static_cast<std::int64_t>(year), static_cast<int>(month) + 1, static_cast<int>(day)};
}

void datePickerSelect(Gtk::Calendar& calendar, CivilDate d) {
    // Day 1 first: a day the target month lacks must not be carried into it.
    calendar.select_day(1);
    calendar.select_month(static_cast<guint>(d.month - 1), static_cast<guint>(d.year));
    calendar.select_day(static_cast<guint>(d.day));
}

}  // namespace

Task<std::optional<CivilDate>> showDatePicker(Gtk::Widget* over, DatePickRequest request) {
    ensureSharedWidgetCss();
    const CivilDate first = request.first, last = request.last;
    Gtk::Dialog dialog;
    dialog.set_title(tr("Select Date", "选择日期", "日付を選択", "Seleccionar fecha"));
    dialog.set_resizable(false);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_spacing(8);
    content.set_border_width(12);

    Gtk::Calendar calendar;
    calendar.set_display_options(Gtk::CALENDAR_SHOW_HEADING | Gtk::CALENDAR_SHOW_DAY_NAMES |
                                 Gtk::CALENDAR_SHOW_WEEK_NUMBERS);
    setAccessibleName(calendar, tr("Calendar", "日历", "カレンダー", "Calendario"));
    // Days outside the bounds are shown greyed by the toolkit only for other months, so the
    // bounds are written under the calendar and enforced on every change.
    Gtk::Label bounds(formatDate(first) + " – " + formatDate(last));
    bounds.get_style_context()->add_class("dim-label");
    content.pack_start(calendar, Gtk::PACK_SHRINK);
    content.pack_start(bounds, Gtk::PACK_SHRINK);

    bool adjusting = false;
    auto keepWithinBounds = [&] {
        if (adjusting) return;
        const CivilDate shown = datePickerCalendarDate(calendar);
        const CivilDate nearest = nearestPickableDate(shown, first, last);
        if (nearest == shown) return;
        adjusting = true;
        datePickerSelect(calendar, nearest);
        adjusting = false;
    };
    datePickerSelect(calendar, nearestPickableDate(request.initial, first, last));
    calendar.signal_day_selected().connect(keepWithinBounds);
    calendar.signal_month_changed().connect(keepWithinBounds);
    // A double click on a day picks it at once.
    calendar.signal_day_selected_double_click().connect([&] { dialog.response(Gtk::RESPONSE_ACCEPT); });

    Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    Gtk::Button* confirm = dialog.add_button(tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_ACCEPT);
    setAccessibleName(*cancel, cancel->get_label());
    setAccessibleName(*confirm, confirm->get_label());
    confirm->get_style_context()->add_class("suggested-action");
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    content.show_all();

    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
    co_return nearestPickableDate(datePickerCalendarDate(calendar), first, last);
}

}  // namespace ksv
