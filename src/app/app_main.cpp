// The entry point of the application library, run by the engine once per process: it binds
// the toolkit, prepares the main window and hands the engine the root page.
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "app/app_language.hpp"
#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/countdown_providers.hpp"
#include "app/database_error_page.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/quick_add_bus.hpp"
#include "app/quick_add_window.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "app/shared_preferences.hpp"
#include "app/start_up.hpp"
#include "app/startup_jobs.hpp"
#include "app/theme/app_theme.hpp"
#include "app/user_state_notifier.hpp"
#include "app/widget_updates.hpp"
#include "app/window_geometry_listener.hpp"
#include "app/window_preparation.hpp"
#include "database/app_database.hpp"
#include "database/database_errors.hpp"
#include "database/task_dao.hpp"
#include "engine/countdown_service.hpp"
#include "engine/infer_core.hpp"
#include "engine/task_reminders.hpp"
#include "platform/desktop_notification_service.hpp"
#include "platform/development_switch.hpp"
#include "platform/directories.hpp"
#include "platform/embedder/app_host.hpp"
#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/screen_retriever.hpp"
#include "platform/embedder/time_zone_source.hpp"
#include "platform/embedder/window_manager.hpp"
#include "platform/g_ref.hpp"
#include "platform/logger.hpp"
#include "platform/loop_lateness.hpp"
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
    GRef<GDBusConnection> sessionBus;
    std::unique_ptr<QuickAddWindows> quickAddWindows;
    std::unique_ptr<QuickAddService> quickAddService;
    WidgetUpdateCheck widgetUpdates;
    std::optional<WindowManager::ListenerId> focusListener;
    std::shared_ptr<WindowManager> window;
    // What a later start of this profile asked for before the window could do it.
    std::optional<std::string> pendingRoute;
    bool pendingQuickAdd = false;
};

StartUp& startUp() {
    static StartUp state;
    return state;
}

// How long a --quick-add process waits for the session bus and for a main window's answer.
constexpr Duration kQuickAddBusLimit = std::chrono::seconds(3);
QuickAddHooks quickAddHooks(ProviderContainer& container, std::shared_ptr<PreferenceStore> preferences) {
    QuickAddHooks hooks;
    hooks.sheet = programQuickAddSheet(container);
    hooks.preferences = std::move(preferences);
    hooks.day = [&container] { return logicalNow(container.read(settingsProvider)).date; };
    hooks.afterAdd = programQuickAddAfterAdd(container);
    return hooks;
}

// A later start of this profile: the window comes forward and shows the route it was given
// ("/", the default, asks for nothing more than the window).
void comeForward(const std::string& route) {
    auto& state = startUp();
    if (!route.empty() && route != "/") {
        if (state.router) state.router->push(route);
        else state.pendingRoute = route;
    }
    if (state.window) {
        state.window->show();
        state.window->focus();
    }
}

// The name is owned from the start of the profile's first process on, before its window is up,
// so a start that comes meanwhile finds it and hands over instead of opening a second window.
void offerProfileWindow(std::string busName) {
    auto& state = startUp();
    if (!state.sessionBus) return;
    state.quickAddService = std::make_unique<QuickAddService>(
        state.sessionBus.get(), std::move(busName),
        [] {
            if (startUp().quickAddWindows) {
                startUp().quickAddWindows->open();
                return;
            }
            startUp().pendingQuickAdd = true;
            comeForward("");
        },
        comeForward);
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

// Keyring items and the quick-add bus name belong to the database they were made for, so two
// profiles never share one.
std::string profilePath() {
    try {
        return documentsDatabasePath().string();
    } catch (const std::exception&) {
        return dirs::data().string();
    }
}

// Development builds only: the end-to-end scenarios run as any user, root too, for whom no file
// mode makes a file read-only; this opens it as SQLite opens one that cannot be written.
bool readOnlyDatabaseFromEnvironment() { return developmentSwitchOn("KESTROVA_DATABASE_READ_ONLY"); }

// The database opens lazily on first use, where a failure would only reach the log and the
// window would wait for a page that never comes: it is opened here, once, and a file that
// cannot be opened gets a page that says so and lets the user quit. One that opened but takes
// no writes gets the main window's standing notice.
Task<std::optional<DatabaseErrorTexts>> openDatabaseOnce(const SettingsModel& settings) {
    std::optional<DatabaseErrorTexts> databaseError;
    try {
        auto guard = co_await appDatabase().acquire();
    } catch (const DatabaseOpenError& e) {
        applyLanguageSetting(settings.locale);
        databaseError = databaseErrorTexts(databaseProblemOf(e), documentsDatabasePath());
    }
    if (!databaseError) {
        if (auto unwritable = appDatabase().unwritable()) {
            const bool folder = *unwritable == AppDatabase::Unwritable::folder;
            const std::filesystem::path file = appDatabase().path().value_or(documentsDatabasePath());
            appNoticeKey.set([folder, file] { return databaseUnwritableNotice(folder, file); });
        }
    } else {
        applyAppTheme(settings.themeMode, settings.themeColor);
    }
    co_return databaseError;
}

Task<void> runMain(AppHost* host) {
    auto& registry = host->pluginRegistry();
    auto window = registry.require<WindowManager>(WindowManager::pluginName);
    auto& state = startUp();
    LaunchOptions launch = parseLaunchArguments(host->entrypointArguments());
    const bool quickAdd = isQuickAddLaunch(launch);
    if (readOnlyDatabaseFromEnvironment()) appDatabase().openForReadingOnly();
    const std::string quickAddName = quickAddBusName(profilePath());
    state.window = window;
    // One main window per profile: a start while one runs hands its request over and ends.
    state.sessionBus = GRef<GDBusConnection>::adopt(co_await sessionBusConnection(kQuickAddBusLimit));
    if (quickAdd && co_await requestQuickAdd(state.sessionBus.get(), quickAddName, kQuickAddBusLimit)) {
        // A main window of this profile opens the small window; this process never shows one.
        Logger::instance().debug("The quick add went to the running main window");
        window->destroy();
        co_return;
    }
    if (!quickAdd && co_await requestOpen(state.sessionBus.get(), quickAddName, launch.route, kQuickAddBusLimit)) {
        Logger::instance().info("This profile's main window runs already; it was brought forward");
        window->destroy();
        co_return;
    }
    if (!quickAdd) offerProfileWindow(quickAddName);

    // Nothing comes up without the inference core; its failure ends start-up with its message.
    co_await InferCore::init();

    auto screens = registry.find<ScreenRetriever>(ScreenRetriever::pluginName);
    state.preferences = sharedPreferences();
    state.secrets = makeKeyringSecretStore(profilePath());
    // The small quick-add window keeps its own size: the main window's stored geometry is neither
    // restored into it nor overwritten by it.
    if (!quickAdd) {
        state.geometry = std::make_shared<WindowGeometryListener>(window, *state.preferences, screens);
        co_await prepareWindow(window, state.geometry);
    }

    state.settingsRepository.emplace(state.preferences);
    SettingsModel settings = co_await settleTimeZone(
        *state.settingsRepository, registry.find<TimeZoneSource>(TimeZoneSource::pluginName));
    // Zone rules are read from the system's zone data on first use; nothing to prepare here.
    Logger& logger = Logger::instance();

    if (quickAdd) {
        // A file that cannot be opened gets the same page as in the main window, not a small
        // window whose every add fails.
        if (auto databaseError = co_await openDatabaseOnce(settings)) {
            co_await prepareQuickAddWindow(window, databaseError->title, databaseErrorWindowSize);
            host->runApp(createDatabaseErrorRoot(*databaseError, [window] { window->destroy(); }));
            co_return;
        }
        state.container = std::make_unique<ProviderContainer>(rootOverrides(state, logger, AppMode::widget));
        adoptRunSettings(*state.container, settings);
        applyLanguageSetting(settings.locale);
        co_await prepareQuickAddWindow(window, quickAddTitle());
        // "finish" and "destroy" both end the one window, and with it the process.
        host->runApp(createQuickAddRoot(settings, quickAddHooks(*state.container, state.preferences),
                                        [window] { window->destroy(); }));
        co_return;
    }

    if (auto databaseError = co_await openDatabaseOnce(settings)) {
        host->runApp(createDatabaseErrorRoot(*databaseError, [window] { window->destroy(); }));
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
    if (auto route = std::exchange(state.pendingRoute, std::nullopt)) state.router->push(*route);
    // A tap that came before the router opens its task now, on top of the first page.
    NotificationService::instance().attachRouter(state.router.get());

    // No provider observer: provider events are never written to the log.
    state.container = std::make_unique<ProviderContainer>(rootOverrides(state, logger, AppMode::normal));
    adoptRunSettings(*state.container, settings);
    // Reminders follow the stored tasks and the settings' zone for as long as the process runs.
    // Its query reads the stored tasks, so it starts with the jobs after the first frame.
    state.reminders = std::make_unique<TaskReminderSync>(appDatabase());
    StartupJobs::instance().add("reminders", [](ProviderContainer&) -> Task<void> {
        if (startUp().reminders) startUp().reminders->start();
        co_return;
    });
    state.zoneSubscription.emplace(state.container->listen(
        settingsProvider,
        [](const std::optional<SettingsModel>&, const SettingsModel& next) {
            if (startUp().reminders) startUp().reminders->zoneChanged(next.timezone.value_or(""));
        },
        [](std::exception_ptr e) { Logger::instance().error("The settings could not be read", e); }, false));
    // Last of the start-up jobs: the signed-in user is checked with the account service.
    StartupJobs::instance().add("user state", refreshUserStateAtStartUp);
    // The first page's lists fill in after the first frame: it waits on no query of the data.
    appDatabase().holdLiveQueries();
    host->runApp(createAppRoot(*state.container, *state.router, appDatabase()));

    // A later `kestrova --quick-add` of this profile asks this window for the small add window.
    state.quickAddWindows = std::make_unique<QuickAddWindows>(quickAddHooks(*state.container, state.preferences));
    if (std::exchange(state.pendingQuickAdd, false)) state.quickAddWindows->open();
    // What a quick-add process added while no main window ran (or another window of this profile
    // owned the name) reaches the lists when the window comes to the front.
    state.focusListener = window->addListener([](WindowEvent event) {
        if (event != WindowEvent::focus) return;
        startUp().widgetUpdates.check(*startUp().preferences, [] { appDatabase().taskDao().notifyTasksInserted(); });
    });
}

}  // namespace
}  // namespace ksv

extern "C" int kestrova_app_main(ksv::AppHost* host, int argc, const char* const* argv) noexcept {
    using namespace ksv;
    try {
        // Created before anything that may log while the process ends, so it is destroyed last.
        Logger& logger = Logger::instance();
        Gtk::Main::init_gtkmm_internals();
        startLoopLatenessProbeFromEnvironment();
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
