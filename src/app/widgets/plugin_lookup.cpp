#include "app/widgets/plugin_lookup.hpp"

#include <gtkmm/widget.h>

#include "platform/embedder/view.hpp"

namespace ksv {

PluginRegistry* pluginRegistryOf(Gtk::Widget& widget) {
    for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w))
        if (View* view = View::fromWidget(w)) return &view->pluginRegistry();
    return nullptr;
}

}  // namespace ksv
