/*
 * Builds a row whose name takes the free width and whose duration keeps its natural width at the
 * other end. Both labels get the same weight through text attributes, and only the duration gets a
 * colour.
 */
#include "app/widgets/label_duration_row.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "model/duration_compact.hpp"

namespace ksv {

namespace {
// The small title style: medium weight at the desktop's text size.
void labelDurationRowLook(Gtk::Label& label, const Color* colour) {
    Pango::AttrList look;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_MEDIUM);
    look.insert(weight);
    if (colour) {
        // The attribute takes 16 bits a channel; times 257 spreads 8 bits over that range exactly:
        // 255 becomes 65535 and 128 becomes 32896.
        auto fg = Pango::Attribute::create_attr_foreground(static_cast<guint16>(colour->red8() * 257),
                                                           static_cast<guint16>(colour->green8() * 257),
                                                           static_cast<guint16>(colour->blue8() * 257));
        look.insert(fg);
        if (colour->alpha8() != 255) {
            // `false` makes the wrapper take over the new attribute instead of copying it, which
            // would leak the first one.
            Pango::Attribute alpha(pango_attr_foreground_alpha_new(static_cast<guint16>(colour->alpha8() * 257)), false);
            look.insert(alpha);
        }
    }
    label.set_attributes(look);
}
}  // namespace

Gtk::Widget* newLabelDurationRow(const std::string& label, Duration duration, Color valueColor) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* name = Gtk::make_managed<Gtk::Label>(label);
    auto* value = Gtk::make_managed<Gtk::Label>(formatDurationCompact(duration));
    name->set_xalign(0);
    // When space is short the name is cut with an ellipsis, so the duration stays whole.
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    value->set_xalign(1);
    labelDurationRowLook(*name, nullptr);
    labelDurationRowLook(*value, &valueColor);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*value, Gtk::PACK_SHRINK);
    setAccessibleName(*row, label + " " + formatDurationCompact(duration));
    row->show_all();
    return row;
}

}  // namespace ksv
