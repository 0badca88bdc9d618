// The entry point of the application library, run by the engine once per process: it binds
// the toolkit, prepares the main window and hands the engine the root page.
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "app/shared_preferences.hpp"
#include "app/window_geometry_listener.hpp"
#include "app/window_preparation.hpp"
#include "engine/infer_core.hpp"
#include "platform/embedder/app_host.hpp"
#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/window_manager.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"

namespace ksv {
namespace {

// The process-wide objects of start-up. They live until the process ends.
struct StartUp {
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<WindowGeometryListener> geometry;
};

StartUp& startUp() {
    static StartUp state;
    return state;
}

GtkWidget* emptyRootPage() {
    auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    page->get_style_context()->add_class("background");
    return GTK_WIDGET(page->gobj());
}

Task<void> runMain(AppHost* host) {
    // Nothing comes up without the inference core; its failure ends start-up with its message.
    co_await InferCore::init();

    auto& registry = host->pluginRegistry();
    auto window = registry.require<WindowManager>(WindowManager::pluginName);
    auto screens = registry.find<ScreenRetriever>(ScreenRetriever::pluginName);

    auto& state = startUp();
    state.preferences = sharedPreferences();
    state.geometry = std::make_shared<WindowGeometryListener>(window, *state.preferences, screens);
    co_await prepareWindow(window, state.geometry);

    host->runApp(emptyRootPage());
}

}  // namespace
}  // namespace ksv

extern "C" int kestrova_app_main(ksv::AppHost* host, int argc, const char* const* argv) noexcept {
    using namespace ksv;
    try {
        // Created before anything that may log while the process ends, so it is destroyed last.
        Logger& logger = Logger::instance();
        Gtk::Main::init_gtkmm_internals();
        nlohmann::json arguments = nlohmann::json::array();
        for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
        logger.debug("Entry-point arguments: " + arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

        start(runMain(host), [host](Result<void> result) {
            if (result.error()) host->fail(describeError(result.error()));
        }).detach();
        return 0;
    } catch (const std::exception& e) {
        host->fail(e.what());
        return 1;
    } catch (...) {
        host->fail("The application could not start");
        return 1;
    }
}
