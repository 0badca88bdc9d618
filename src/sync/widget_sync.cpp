#include "sync/widget_sync.hpp"

#include <glib.h>

#include <exception>
#include <memory>

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "app/quick_add_window.hpp"
#include "app/root_attachments.hpp"
#include "app/route_table.hpp"
#include "app/shared_preferences.hpp"
#include "app/widget_updates.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/uuid.hpp"
#include "platform/async.hpp"
#include "platform/directories.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/secret_store.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

namespace {

Task<void> widgetSyncBody(ProviderContainer& container) {
    Task<ServerConfig> configLoad =
        withTimeout(container.future(serverConfigProvider), kWidgetSyncLoadLimit, std::string("serverConfigProvider"));
    const ServerConfig config = co_await std::move(configLoad);
    Task<std::shared_ptr<TokenRepository>> tokensLoad = withTimeout(
        container.future(tokenRepositoryProvider), kWidgetSyncLoadLimit, std::string("tokenRepositoryProvider"));
    const std::shared_ptr<TokenRepository> tokens = co_await std::move(tokensLoad);
    Logger* logger = container.read(loggerProvider);
    auto repository = std::make_shared<SyncRepository>(*container.read(databaseProvider),
                                                       container.read(sharedPreferencesProvider),
                                                       SyncStateNotifier::instance());
    co_await repository->loadSettings();
    if (!config.syncServerUrl.empty() && tokens) co_await repository->configure(config, tokens, logger, false);
    Task<SyncEngine::PassResult> pass = withTimeout(repository->syncNow(), kWidgetSyncPassLimit, std::string("sync"));
    (void)co_await std::move(pass);
}

// After an add in the quick-add process: today's list goes to the widget, then the change to the
// server. The window closes after these; nothing here may fail it.
Task<void> widgetAfterAdd(ProviderContainer& container) {
    try {
        Task<std::vector<TaskWrapper>> today =
            loadTodayTasksForWidget(*container.read(databaseProvider), container.read(sharedPreferencesProvider));
        (void)co_await std::move(today);
        co_await refreshHomeWidget();
    } catch (...) {
        Logger::instance().warning("Today's list could not be read for the home widget",
                                   describeError(std::current_exception()));
    }
    co_await syncAfterWidgetChange(container);
}

const bool kWidgetSyncRegistered = [] {
    registerQuickAddAfterAdd([](ProviderContainer& container) -> std::function<Task<void>()> {
        return [&container]() { return widgetAfterAdd(container); };
    });
    return true;
}();

// Today's list is read once in the process: while My Day shows today, the follower listens to
// My Day's own list (which also carries today's generated tasks); only while My Day shows another
// day, or before it built its list, does it hold a list of today of its own. The shown day's list
// is never built here, so the follower alone makes no tasks.
class TodayListFollower {
public:
    explicit TodayListFollower(ProviderContainer& container) : container_(container) {
        auto again = [this](const auto&, const auto&) { follow(); };
        dateSub_ = container.listen(selectedDateProvider, again);
        unspecifiedSub_ = container.listen(dateIsUnspecifiedProvider, again);
        clockSub_ = container.listen(dayClockProvider, again);
        follow();
    }

private:
    bool myDayShowsToday() {
        return !container_.read(dateIsUnspecifiedProvider) && container_.exists(tasksProvider(false)) &&
               container_.read(selectedDateProvider) == container_.read(dayClockProvider).logicalToday;
    }

    void follow() {
        const bool shared = myDayShowsToday();
        if (followsMyDay_ == shared) return;
        followsMyDay_ = shared;
        auto refresh = [](const auto&, const AsyncValue<std::vector<TaskWrapper>>& next) {
            if (next.hasValue()) spawn(refreshHomeWidget(), "refreshing the home widget");
        };
        // The list followed before is let go only after the other is heard, so no change between
        // the two is missed; a list of today of the follower's own goes with its last listener.
        // Read at once: a listener alone builds nothing.
        ProviderSubscription next =
            container_.listen(shared ? tasksProvider(false) : todayTasksProvider, refresh, nullptr, true);
        subscription_ = std::move(next);
    }

    ProviderContainer& container_;
    std::optional<bool> followsMyDay_;
    ProviderSubscription subscription_, dateSub_, unspecifiedSub_, clockSub_;
};

const bool kTodayListFollowed = registerRootAttachment(
    [](ProviderContainer& container, AppDatabase&) { return followTodayListForHomeWidget(container); });

// Keyring items belong to the database they were made for (as in the main window).
std::shared_ptr<SecretStore> profileKeyring() {
    std::string profile;
    try {
        profile = documentsDatabasePath().string();
    } catch (const std::exception&) {
        profile = dirs::data().string();
    }
    return makeKeyringSecretStore(profile);
}

struct GUriParts {
    GUri* uri = nullptr;
    GHashTable* params = nullptr;
    ~GUriParts() {
        if (params) g_hash_table_unref(params);
        if (uri) g_uri_unref(uri);
    }
};

}  // namespace

std::shared_ptr<void> followTodayListForHomeWidget(ProviderContainer& container) {
    return std::make_shared<TodayListFollower>(container);
}

Task<void> syncAfterWidgetChange(ProviderContainer& container) {
    try {
        co_await widgetSyncBody(container);
    } catch (...) {
        Logger::instance().warning("The sync after a change outside the main window failed",
                                   describeError(std::current_exception()));
    }
}

Task<void> runBackgroundSync(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecretStore> secrets) {
    try {
        if (!secrets) secrets = profileKeyring();
        ProviderContainer container({sharedPreferencesProvider.overrideWithValue(preferences),
                                     settingsRepositoryProvider.overrideWithValue(SettingsRepository(preferences)),
                                     loggerProvider.overrideWithValue(&Logger::instance()),
                                     secretStoreProvider.overrideWithValue(secrets),
                                     appModeProvider.overrideWithValue(AppMode::widget)});
        co_await syncAfterWidgetChange(container);
    } catch (...) {
        Logger::instance().warning("The background sync could not start", describeError(std::current_exception()));
    }
}

Task<std::vector<TaskWrapper>> loadTodayTasksForWidget(AppDatabase& db, std::shared_ptr<PreferenceStore> preferences) {
    // Read afresh: the main window may have changed the zone or the day start meanwhile.
    SettingsModel settings = SettingsRepository(preferences).load();
    const CivilDate today = logicalNow(settings).date;
    const TasksOfDayQuery query(db, std::move(settings));
    Task<std::vector<TaskWrapper>> list = query.fetch(today);
    co_return co_await std::move(list);
}

std::optional<std::string> widgetToggleTaskParameter(const std::string& text) {
    GUriParts parts;
    parts.uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    if (!parts.uri) return std::nullopt;
    const char* host = g_uri_get_host(parts.uri);
    if (!host || std::string_view(host) != kWidgetToggleHost) return std::nullopt;
    const char* query = g_uri_get_query(parts.uri);
    if (!query) return std::nullopt;
    parts.params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (!parts.params) return std::nullopt;
    const auto* uuid = static_cast<const char*>(g_hash_table_lookup(parts.params, "uuid"));
    if (!uuid || !*uuid) return std::nullopt;
    return std::string(uuid);
}

Task<bool> homeWidgetBackgroundCallback(std::optional<std::string> uri, HomeWidgetServices services) {
    if (!uri) co_return false;
    const std::optional<std::string> parameter = widgetToggleTaskParameter(*uri);
    if (!parameter) co_return false;
    try {
        AppDatabase& db = services.database ? *services.database : appDatabase();
        if (!services.preferences) services.preferences = sharedPreferences();
        // A text that is not the route form of 16 bytes names no task.
        const std::optional<Uuid> id = decodeRouteId(*parameter);
        if (!id) co_return false;
        const std::optional<TaskModel> task = co_await db.taskDao().getTaskWithOrder(*id);
        // The widget only checks tasks off.
        if (!task || task->done || task->deleted) co_return false;
        co_await markWidgetUpdated(*services.preferences);
        // Named, not temporaries of the co_await expressions: GCC 12 destroys those twice.
        Task<void> toggle = toggleTaskDone(db, TaskWrapper::task(task->seq, *task));
        co_await std::move(toggle);
        Task<std::vector<TaskWrapper>> today = loadTodayTasksForWidget(db, services.preferences);
        (void)co_await std::move(today);
        co_await refreshHomeWidget();
        if (services.backgroundSync) {
            Task<void> sync = services.backgroundSync(services.preferences);
            co_await std::move(sync);
        }
        co_return true;
    } catch (...) {
        Logger::instance().warning("The home widget's action failed", describeError(std::current_exception()));
    }
    co_return false;
}

Task<bool> homeWidgetBackgroundCallback(std::optional<std::string> uri) {
    HomeWidgetServices services;
    services.backgroundSync = [](std::shared_ptr<PreferenceStore> preferences) {
        return runBackgroundSync(std::move(preferences));
    };
    Task<bool> run = homeWidgetBackgroundCallback(std::move(uri), std::move(services));
    co_return co_await std::move(run);
}

}  // namespace ksv
