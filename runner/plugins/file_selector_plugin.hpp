// The file-selector plugin: GtkFileChooserNative dialogs over the view's window. GTK routes
// them through the desktop's file-chooser portal when it is told to use portals; the plugin
// tells it so when a portal is running on the session bus and the user has not decided
// otherwise (GTK_USE_PORTAL).
#pragma once

#include <memory>

#include "platform/embedder/file_selector.hpp"
#include "platform/embedder/plugin_registry.hpp"

namespace ksv {

class View;

// `view` gives the parent window; it may be null (dialogs without a parent).
std::shared_ptr<FileSelector> createNativeFileSelector(View* view);
void registerFileSelectorPlugin(PluginRegistrar& registrar);

}  // namespace ksv
