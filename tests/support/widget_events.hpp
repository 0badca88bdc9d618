// Input and style reads for screen tests that drive one widget directly: a key press or a mouse
// button delivered to the widget as the toolkit would, and a colour its style resolves to.
#pragma once

#include <gtk/gtk.h>

#include <cmath>
#include <string>

#include "model/color.hpp"

namespace ksv::test {

inline void sendKeyTo(GtkWidget* widget, guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

inline void sendButtonTo(GtkWidget* widget, GdkEventType type, guint button) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// The pointer moved to (x, y) of the widget's own window.
inline void sendMotionTo(GtkWidget* widget, double x, double y) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->motion.x = x;
    event->motion.y = y;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.send_event = TRUE;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// What a screen reader hears beside the widget's name.
inline std::string accessibleDescriptionOf(GtkWidget* widget) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    const char* text = accessible ? atk_object_get_description(accessible) : nullptr;
    return text ? text : "";
}

// "color" or "background-color" of the widget in its current state, as ARGB.
inline Color styleColorOf(GtkWidget* widget, const char* property) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
    const GdkRGBA c = *rgba;
    gdk_rgba_free(rgba);
    const auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
    return Color::fromArgb(byte(c.alpha), byte(c.red), byte(c.green), byte(c.blue));
}

// The spin buttons below `root`, in the order they are laid out.
inline std::vector<GtkSpinButton*> spinButtonsIn(GtkWidget* root) {
    std::vector<GtkSpinButton*> out;
    if (GTK_IS_SPIN_BUTTON(root)) out.push_back(GTK_SPIN_BUTTON(root));
    if (!GTK_IS_CONTAINER(root)) return out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c; c = c->next)
        for (GtkSpinButton* s : spinButtonsIn(GTK_WIDGET(c->data))) out.push_back(s);
    g_list_free(children);
    return out;
}

}  // namespace ksv::test
