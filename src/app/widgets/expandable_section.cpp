/*
 * Shows or hides a child widget behind a toggle button. The expanded flag is the single source of
 * truth: a press flips it, and render() then brings the arrow, the revealer and the accessible
 * description in line with it.
 */
#include "app/widgets/expandable_section.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"

namespace ksv {

struct ExpandableSection::Parts {
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
    Gtk::Button toggle;
    Gtk::Image arrow;
    Gtk::Revealer revealer;
    bool expanded = false;

    // Has to run after every change of expanded, and once at construction so that the first
    // picture matches the flag.
    void render() {
        arrow.set_from_icon_name(expanded ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
        revealer.set_reveal_child(expanded);
        auto acc = toggle.get_accessible();
        if (acc) acc->set_description(expanded ? "expanded" : "collapsed");
    }
};

ExpandableSection::ExpandableSection(Gtk::Widget& child, std::string accessibleName)
    : parts_(std::make_unique<Parts>()) {
    ensureSharedWidgetCss();
    Parts& p = *parts_;
    p.arrow.get_style_context()->add_class("dim-label");
    p.toggle.add(p.arrow);
    p.toggle.set_relief(Gtk::RELIEF_NONE);
    p.toggle.set_hexpand(true);
    setAccessibleName(p.toggle, accessibleName);
    // Capturing this is sound because the class can be neither copied nor moved, and the button is
    // destroyed with parts_.
    p.toggle.signal_clicked().connect([this] { toggle(); });
    p.revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
    p.revealer.set_transition_duration(200);
    p.revealer.add(child);
    p.column.pack_start(p.toggle, Gtk::PACK_SHRINK);
    p.column.pack_start(p.revealer, Gtk::PACK_SHRINK);
    p.render();
    // Shows the child's widgets too; the revealer alone keeps them out of sight while collapsed.
    p.column.show_all();
}

ExpandableSection::~ExpandableSection() = default;

Gtk::Widget& ExpandableSection::widget() { return parts_->column; }
bool ExpandableSection::expanded() const { return parts_->expanded; }
Gtk::Widget& ExpandableSection::toggleRow() { return parts_->toggle; }

void ExpandableSection::toggle() {
    parts_->expanded = !parts_->expanded;
    parts_->render();
}

}  // namespace ksv
