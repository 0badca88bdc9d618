#include "app/widgets/accessible.hpp"

#include <gtkmm/bin.h>
#include <gtkmm/expander.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/widget.h>

namespace ksv {

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
    if (auto acc = widget.get_accessible()) acc->set_name(name);
}

void describeForScreenReaders(Gtk::Widget& widget, const std::string& value) {
    if (auto acc = widget.get_accessible()) acc->set_description(value);
}

namespace {

bool forward(GtkDirectionType d) { return d == GTK_DIR_TAB_FORWARD || d == GTK_DIR_RIGHT; }
bool backward(GtkDirectionType d) { return d == GTK_DIR_TAB_BACKWARD || d == GTK_DIR_LEFT; }

gboolean containerMoves(GtkWidget* widget, GtkDirectionType direction) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    // The window's focus widget, whether or not the window is the active one.
    if (gtk_widget_is_focus(widget)) {
        // On the container itself: onwards into its controls.
        return child && forward(direction) && gtk_widget_child_focus(child, direction);
    }
    if (gtk_container_get_focus_child(GTK_CONTAINER(widget))) {
        // Among its controls: they move first; back past the first one comes to the container.
        if (child && gtk_widget_child_focus(child, direction)) return TRUE;
        if (backward(direction)) {
            gtk_widget_grab_focus(widget);
            return TRUE;
        }
        return FALSE;
    }
    // Coming in: from behind, onto its last control; else onto the container.
    if (child && backward(direction) && gtk_widget_child_focus(child, direction)) return TRUE;
    gtk_widget_grab_focus(widget);
    return TRUE;
}

// The answer is final: a false one must not fall through to the container's own handling, which
// takes the focus back onto the container and so would keep Tab going round inside it.
gboolean containerFocus(GtkWidget* widget, GtkDirectionType direction, gpointer) {
    const gboolean moved = containerMoves(widget, direction);
    if (!moved) g_signal_stop_emission_by_name(widget, "focus");
    return moved;
}

}  // namespace

void letFocusIntoChildren(Gtk::Bin& container) {
    container.set_can_focus(true);
    g_signal_connect(container.gobj(), "focus", G_CALLBACK(containerFocus), nullptr);
    // A container draws no focus ring of its own: the shared ring rule is drawn over what it
    // holds while it has the keyboard's focus, or the focus would be nowhere to be seen.
    g_signal_connect_after(container.gobj(), "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, gpointer) -> gboolean {
                               if (gtk_widget_has_visible_focus(widget))
                                   gtk_render_focus(gtk_widget_get_style_context(widget), cr, 0, 0,
                                                    gtk_widget_get_allocated_width(widget),
                                                    gtk_widget_get_allocated_height(widget));
                               return FALSE;
                           }),
                           nullptr);
}

namespace {
void wrapperTakesNoFocus(GtkWidget* added) {
    GtkWidget* wrapper = GTK_IS_FLOW_BOX_CHILD(added) ? added : gtk_widget_get_parent(added);
    if (wrapper && GTK_IS_FLOW_BOX_CHILD(wrapper)) gtk_widget_set_can_focus(wrapper, FALSE);
}
}  // namespace

void passFocusToFlowBoxControls(Gtk::FlowBox& box) {
    // The container's plain focus chain: Tab walks the controls one by one, in reading order.
    box.set_can_focus(false);
    for (Gtk::Widget* child : box.get_children()) wrapperTakesNoFocus(child->gobj());
    // After the box's own handler, which has put the wrapper round the new control by then.
    box.signal_add().connect([](Gtk::Widget* added) { wrapperTakesNoFocus(added->gobj()); }, true);
}

void keepFoldedChildHidden(Gtk::Expander& expander) {
    auto follow = [&expander](Gtk::Widget* child) {
        if (child) child->set_child_visible(expander.get_expanded());
    };
    follow(expander.get_child());
    // After the expander's own handlers: it maps and unmaps the child, never undoing this.
    expander.signal_add().connect(follow, true);
    expander.property_expanded().signal_changed().connect([&expander, follow] { follow(expander.get_child()); });
}

}  // namespace ksv
