// The native plugins as a widget of the running program reaches them: through the engine's view
// the widget is shown in. In-process screen tests have no view, so callers handle none.
#pragma once

#include <memory>
#include <string>

#include "platform/embedder/plugin_registry.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The registry of the view `widget` lies in, or null.
PluginRegistry* pluginRegistryOf(Gtk::Widget& widget);

template <typename T>
std::shared_ptr<T> findPluginOf(Gtk::Widget& widget, const std::string& name) {
    PluginRegistry* registry = pluginRegistryOf(widget);
    return registry ? registry->find<T>(name) : nullptr;
}

}  // namespace ksv
