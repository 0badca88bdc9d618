// Registers the six native plugins with a view's plugin registry, in a fixed order.
#pragma once

#include "platform/embedder/plugin_registry.hpp"

void registerPlugins(ksv::PluginRegistry& registry);
