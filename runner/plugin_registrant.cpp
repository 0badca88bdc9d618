/*
 * Registers the plugins one after another, each under its own name and with a registrar of its
 * own. Each registration function runs inside a handler that turns a standard exception into a
 * logged warning, so one plugin's failure does not end the sequence. registerPlugins() reports
 * nothing back; a failed registration shows only in the log.
 */
#include "plugin_registrant.hpp"

#include <gtk/gtk.h>

#include "plugins/file_selector_plugin.hpp"
#include "plugins/screen_retriever_plugin.hpp"
#include "plugins/sqlite_libraries_plugin.hpp"
#include "plugins/time_zone_plugin.hpp"
#include "plugins/url_launcher_plugin.hpp"
#include "plugins/window_manager_plugin.hpp"
#include "platform/embedder/file_selector.hpp"
#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/sqlite_libraries.hpp"
#include "platform/embedder/time_zone_source.hpp"
#include "platform/embedder/url_launcher.hpp"
#include "platform/embedder/window_manager.hpp"

namespace {
// A plugin that cannot register leaves its calls unanswered; the application reports the
// missing plugin when it asks for it, so the others still register.
void registerOne(ksv::PluginRegistry& registry, const char* name, void (*registerWith)(ksv::PluginRegistrar&)) {
    // Fetched outside the try block, so an exception from the registry itself reaches the caller
    // of registerPlugins() instead of being logged as a plugin's failure.
    auto registrar = registry.registrarFor(name);
    try {
        registerWith(*registrar);
    } catch (const std::exception& e) {
        g_warning("The plugin \"%s\" did not register: %s", name, e.what());
    }
}
}  // namespace

void registerPlugins(ksv::PluginRegistry& registry) {
    registerOne(registry, ksv::FileSelector::pluginName, ksv::registerFileSelectorPlugin);
    registerOne(registry, ksv::TimeZoneSource::pluginName, ksv::registerTimeZonePlugin);
    registerOne(registry, ksv::ScreenRetriever::pluginName, ksv::registerScreenRetrieverPlugin);
    registerOne(registry, ksv::SqliteLibraries::pluginName, ksv::registerSqliteLibrariesPlugin);
    registerOne(registry, ksv::UrlLauncher::pluginName, ksv::registerUrlLauncherPlugin);
    registerOne(registry, ksv::WindowManager::pluginName, ksv::registerWindowManagerPlugin);
}
