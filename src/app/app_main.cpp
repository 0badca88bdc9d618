// The entry point of the application library, run by the engine once per process: it binds
// the toolkit, prepares the main window and hands the engine the root page.
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/countdown_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "app/shared_preferences.hpp"
#include "app/start_up.hpp"
#include "app/startup_jobs.hpp"
#include "app/user_state_notifier.hpp"
#include "app/window_geometry_listener.hpp"
#include "app/window_preparation.hpp"
#include "engine/countdown_service.hpp"
#include "engine/infer_core.hpp"
#include "engine/task_reminders.hpp"
#include "platform/desktop_notification_service.hpp"
#include "platform/embedder/app_host.hpp"
#include "platform/embedder/plugin_registry.hpp"
#include "database/app_database.hpp"
#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/time_zone_source.hpp"
#include "platform/embedder/window_manager.hpp"
#include "platform/directories.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"

namespace ksv {
namespace {

// The process-wide objects of start-up. They live until the process ends.
struct StartUp {
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<WindowGeometryListener> geometry;
    std::optional<SettingsRepository> settingsRepository;
    std::unique_ptr<Router> router;
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TaskReminderSync> reminders;
    std::optional<ProviderSubscription> zoneSubscription;
};

StartUp& startUp() {
    static StartUp state;
    return state;
}

std::vector<ProviderOverride> rootOverrides(const StartUp& state, Logger& logger, AppMode mode) {
    return {sharedPreferencesProvider.overrideWithValue(state.preferences),
            secretStoreProvider.overrideWithValue(state.secrets),
            settingsRepositoryProvider.overrideWithValue(*state.settingsRepository),
            loggerProvider.overrideWithValue(&logger), appModeProvider.overrideWithValue(mode)};
}

// The root scope's settings are those of this run: a zone that fell back for the run only is
// not in the store, so the notifier is told instead of reading it there.
void adoptRunSettings(ProviderContainer& container, const SettingsModel& settings) {
    if (container.read(settingsProvider) != settings) container.notifier(settingsProvider).setState(settings);
}

// Keyring items belong to the database they were made for, so two profiles never share one.
std::string keyringProfile() {
    try {
        return documentsDatabasePath().string();
    } catch (const std::exception&) {
        return dirs::data().string();
    }
}

Task<void> runMain(AppHost* host) {
    // Nothing comes up without the inference core; its failure ends start-up with its message.
    co_await InferCore::init();

    auto& registry = host->pluginRegistry();
    auto window = registry.require<WindowManager>(WindowManager::pluginName);
    auto screens = registry.find<ScreenRetriever>(ScreenRetriever::pluginName);

    auto& state = startUp();
    state.preferences = sharedPreferences();
    state.secrets = makeKeyringSecretStore(keyringProfile());
    state.geometry = std::make_shared<WindowGeometryListener>(window, *state.preferences, screens);
    co_await prepareWindow(window, state.geometry);

    state.settingsRepository.emplace(state.preferences);
    SettingsModel settings = co_await settleTimeZone(
        *state.settingsRepository, registry.find<TimeZoneSource>(TimeZoneSource::pluginName));
    // Zone rules are read from the system's zone data on first use; nothing to prepare here.
    Logger& logger = Logger::instance();

    LaunchOptions launch = parseLaunchArguments(host->entrypointArguments());
    if (isQuickAddLaunch(launch)) {
        state.container = std::make_unique<ProviderContainer>(rootOverrides(state, logger, AppMode::widget));
        adoptRunSettings(*state.container, settings);
        host->runApp(createQuickAddRoot(settings));
        co_return;
    }

    // The sync store is looked up at each save, so the order of these two does not matter.
    CountdownService::init(state.preferences, [] { return userPrefStoreInstance(); });
    ensureUserPrefStore(state.preferences);
    registerCountdownStartupJob();
    applyFirstRunDefaults(*state.preferences, settings);
    spawn(ensureFirstRunDefaults(state.preferences, *state.settingsRepository), "applying the first-run defaults");
    {
        auto notifications = std::make_shared<DesktopNotificationService>();
        notifications->setDefaultTimeZone(settings.timezone.value_or(""));
        NotificationService::configure(notifications);
    }
    co_await loadIntroState(IntroState::instance(), state.preferences);
    state.router = buildRouter(IntroState::instance());
    state.router->start(launch.route);
    // A tap that came before the router opens its task now, on top of the first page.
    NotificationService::instance().attachRouter(state.router.get());

    // No provider observer: provider events are never written to the log.
    state.container = std::make_unique<ProviderContainer>(rootOverrides(state, logger, AppMode::normal));
    adoptRunSettings(*state.container, settings);
    // Reminders follow the stored tasks and the settings' zone for as long as the process runs.
    state.reminders = std::make_unique<TaskReminderSync>(appDatabase());
    state.reminders->start();
    state.zoneSubscription.emplace(state.container->listen(
        settingsProvider,
        [](const std::optional<SettingsModel>&, const SettingsModel& next) {
            if (startUp().reminders) startUp().reminders->zoneChanged(next.timezone.value_or(""));
        },
        [](std::exception_ptr e) { Logger::instance().error("The settings could not be read", e); }, false));
    // Last of the start-up jobs: the signed-in user is checked with the account service.
    StartupJobs::instance().add("user state", refreshUserStateAtStartUp);
    host->runApp(createAppRoot(*state.container, *state.router, appDatabase()));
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
