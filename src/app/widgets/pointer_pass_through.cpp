#include "app/widgets/pointer_pass_through.hpp"

#include <gtkmm/overlay.h>

namespace ksv {

namespace {

void passThroughAll(GdkWindow* window) {
    gdk_window_set_pass_through(window, TRUE);
    GList* children = gdk_window_get_children(window);
    for (GList* c = children; c; c = c->next) passThroughAll(GDK_WINDOW(c->data));
    g_list_free(children);
}

void markLayer(Gtk::Widget& child) {
    // A child without a window of its own draws on the window the overlay made for it.
    if (GdkWindow* window = gtk_widget_get_window(child.gobj())) passThroughAll(window);
}

}  // namespace

void addPassThroughOverlay(Gtk::Overlay& overlay, Gtk::Widget& child) {
    overlay.add_overlay(child);
    overlay.set_overlay_pass_through(child, true);
    child.signal_realize().connect([&child] { markLayer(child); });
    if (child.get_realized()) markLayer(child);
}

}  // namespace ksv
