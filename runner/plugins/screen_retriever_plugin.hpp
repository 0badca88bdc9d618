// The screen-retriever plugin: the monitors and the pointer of the view's GDK display.
#pragma once

#include <memory>

#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/screen_retriever.hpp"

namespace ksv {

std::shared_ptr<ScreenRetriever> createGdkScreenRetriever();
void registerScreenRetrieverPlugin(PluginRegistrar& registrar);

}  // namespace ksv
