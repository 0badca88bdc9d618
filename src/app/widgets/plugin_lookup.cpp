#include "app/widgets/plugin_lookup.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "platform/embedder/view.hpp"

namespace ksv {

namespace {

// The view inside a window: the engine view is the window's content or lies within it.
View* viewWithin(GtkWidget* w, int depth) {
    if (View* view = View::fromWidget(w)) return view;
    if (depth == 0 || !GTK_IS_CONTAINER(w)) return nullptr;
    View* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c && !found; c = c->next) found = viewWithin(GTK_WIDGET(c->data), depth - 1);
    g_list_free(children);
    return found;
}

}  // namespace

PluginRegistry* pluginRegistryOf(Gtk::Widget& widget) {
    for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
        if (View* view = View::fromWidget(w)) return &view->pluginRegistry();
        // A dialog is a window of its own: the view lies in the window it was opened over.
        if (!gtk_widget_get_parent(w) && GTK_IS_WINDOW(w)) {
            GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(w));
            if (View* view = owner ? viewWithin(GTK_WIDGET(owner), 4) : nullptr) return &view->pluginRegistry();
        }
    }
    return nullptr;
}

}  // namespace ksv
