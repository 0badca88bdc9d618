// The window-manager plugin: the view's top-level GTK window behind the WindowManager
// interface.
#pragma once

#include <memory>

#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/window_manager.hpp"

namespace ksv {

class View;

// Serves the top-level window of `view`, which must already be inside it.
std::shared_ptr<WindowManager> createGtkWindowManager(View& view);
void registerWindowManagerPlugin(PluginRegistrar& registrar);

}  // namespace ksv
