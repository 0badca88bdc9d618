// The URL-launcher plugin: opens http, https and mailto links with the desktop's default
// application for them.
#pragma once

#include <memory>

#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/url_launcher.hpp"

namespace ksv {

std::shared_ptr<UrlLauncher> createDesktopUrlLauncher();
void registerUrlLauncherPlugin(PluginRegistrar& registrar);

}  // namespace ksv
