/*
 * Checks each insertion before the entry's own handler stores it, so one other character drops the
 * whole piece: pasting "12a" adds nothing.
 */
#include "clippings/clipping_fields.hpp"

#include <gtkmm/entry.h>

namespace ksv {

void clippingDigitsOnly(Gtk::Entry& entry) {
    entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    entry.signal_insert_text().connect(
        [&entry](const Glib::ustring& text, int*) {
            for (gunichar c : text)
                if (c < '0' || c > '9') {
                    entry.signal_insert_text().emission_stop();
                    return;
                }
        },
        false);
}

}  // namespace ksv
