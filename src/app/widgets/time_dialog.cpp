/*
 * Asks for a time of day with two spin buttons and gives back the hour and minute, or none unless
 * OK is pressed. Both values are clamped on the way in and bounded by their adjustments
 * afterwards, so the answer lies between 00:00 and 23:59.
 */
#include "app/widgets/time_dialog.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Two digits, as the time reads elsewhere ("06:05").
void timeDialogTwoDigits(Gtk::SpinButton& spin) {
    // Connected ahead of the default handler; returning true tells GTK that the text is set, so
    // its own formatting does not replace it. A value of 5 shows as "05" and 12 as "12".
    spin.signal_output().connect(
        [&spin] {
            const int v = spin.get_value_as_int();
            spin.set_text(std::string(v < 10 ? "0" : "").append(std::to_string(v)));
            return true;
        },
        false);
}

}  // namespace

Task<std::optional<HourMinute>> showTimeDialog(Gtk::Widget* over, std::string title, HourMinute initial) {
    // The title bar holds the help text; a line repeating it in the body would be read twice.
    Gtk::Dialog dialog(title, true);
    setAccessibleName(dialog, title);
    dialog.set_resizable(false);
    // An hour of 24 starts as 23 and one of -1 as 0. The arrows step by 1, the page keys by 6.
    auto hourAdjust = Gtk::Adjustment::create(std::clamp(initial.hour, 0, 23), 0, 23, 1, 6);
    auto minuteAdjust = Gtk::Adjustment::create(std::clamp(initial.minute, 0, 59), 0, 59, 1, 10);
    Gtk::SpinButton hour(hourAdjust);
    Gtk::SpinButton minute(minuteAdjust);
    for (auto* spin : {&hour, &minute}) {
        spin->set_numeric(true);
        // Stepping up from 23 hours or 59 minutes goes to 0; the two fields are independent, so a
        // minute that wraps leaves the hour alone.
        spin->set_wrap(true);
        spin->set_width_chars(2);
        // Enter in either field triggers the default response, which is set to OK below.
        spin->set_activates_default(true);
        timeDialogTwoDigits(*spin);
    }
    setAccessibleName(hour, tr("Hour", "小时", "時", "Hora"));
    setAccessibleName(minute, tr("Minute", "分钟", "分", "Minuto"));
    Gtk::Label colon(":");
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 6);
    row.set_halign(Gtk::ALIGN_CENTER);
    row.pack_start(hour, Gtk::PACK_SHRINK);
    row.pack_start(colon, Gtk::PACK_SHRINK);
    row.pack_start(minute, Gtk::PACK_SHRINK);
    auto* content = dialog.get_content_area();
    content->set_spacing(12);
    content->set_border_width(16);
    content->pack_start(row, Gtk::PACK_SHRINK);
    dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    dialog.add_button(tr("OK", "确定", "OK", "Aceptar"), Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    content->show_all();
    hour.grab_focus();
    const int answer = co_await awaitDialogResponse(dialog, over);
    if (answer != Gtk::RESPONSE_OK) co_return std::nullopt;
    // Typed digits may not have reached the adjustment yet; update() reads the field's text into
    // the value, which would otherwise be the earlier one.
    hour.update();
    minute.update();
    co_return HourMinute{hour.get_value_as_int(), minute.get_value_as_int()};
}

}  // namespace ksv
