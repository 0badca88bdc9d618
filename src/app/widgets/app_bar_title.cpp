/*
 * Puts one attribute list on a title label, in place of attributes set on it before, and aligns
 * its text.
 */
#include "app/widgets/app_bar_title.hpp"

#include <gtkmm/label.h>

namespace ksv {

void styleAppBarTitle(Gtk::Label& title) {
    title.set_xalign(0);
    Pango::AttrList look;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    auto scale = Pango::Attribute::create_attr_scale(1.25);
    look.insert(weight);
    look.insert(scale);
    title.set_attributes(look);
}

}  // namespace ksv
