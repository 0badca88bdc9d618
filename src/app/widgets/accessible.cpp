#include "app/widgets/accessible.hpp"

#include <gtkmm/bin.h>
#include <gtkmm/widget.h>

namespace ksv {

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
    if (auto acc = widget.get_accessible()) acc->set_name(name);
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
}

}  // namespace ksv
