// The program's sync triggers over a signed-in, registered profile: the first pass of the run
// starts once however often the configured repository changes, and a task written afterwards
// goes up by itself (no pass asked for by hand); the connection follows the network, signing out
// takes the client away, and the edit pages name the devices the repository lists.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "app/user_state_notifier.hpp"
#include "app/widgets/client_names.hpp"
#include "app/widgets/entity_edit_frame_state.hpp"
#include "database/device_dao.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/async.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "support/test_env.hpp"
#include "platform/stream.hpp"
#include "sync/connectivity.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"
#include "sync/sync_test_fixture.hpp"
#include "sync/sync_wiring.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

Task<ServerConfig> wiringTestConfigAfter(std::optional<Future<void>> configRead, ServerConfig config) {
    if (configRead) co_await *configRead;
    co_return config;
}

class SyncWiringTest : public SyncServersFixture {
protected:
    SyncWiringTest()
        : dir(freshDir("sync-wiring")),
          db(AppDatabase::forPath(dir / "kestrova.db")),
          prefs(std::make_shared<PreferenceStore>(dir / "prefs.json")),
          secrets(std::make_shared<MemorySecretStore>()) {}

    ServerConfig serverConfig() {
        ServerConfig c;
        c.syncServerUrl = sync.url("/");
        c.accountServerUrl = accounts.url("/");
        const std::optional<Device> server = awaitOnLoop(db->deviceDao().syncServer());
        c.syncServerAppId = server ? server->appId : std::string();
        return c;
    }
    // Signs in, registers and uploads everything once (the baseline of the delta passes), as
    // the sync card would have done in an earlier run.
    void prepareProfile() {
        auto tokens = std::make_shared<TokenRepository>(prefs, secrets, accounts.url("/"));
        awaitOnLoop(tokens->load());
        awaitOnLoop(tokens->login(kUser, "lovelace-1815"));
        awaitOnLoop(tokens->obtainSyncTokens(kUser, "lovelace-1815"));
        SyncStateNotifier state;
        auto repo = std::make_shared<SyncRepository>(*db, prefs, state, [] { return static_cast<UserPrefStore*>(nullptr); });
        awaitOnLoop(repo->enableSync(serverConfig(), tokens));
        ASSERT_TRUE(awaitOnLoop(repo->fullUpload(nullptr)).success);
    }
    // `configRead`: the server configuration is there only once it settles (the program reads
    // it from the database after the window is up).
    std::vector<ProviderOverride> overrides(std::optional<Future<void>> configRead = std::nullopt) {
        const ServerConfig config = serverConfig();
        return {databaseProvider.overrideWithValue(db.get()),
                sharedPreferencesProvider.overrideWithValue(prefs),
                secretStoreProvider.overrideWithValue(std::shared_ptr<SecretStore>(secrets)),
                settingsRepositoryProvider.overrideWithValue(SettingsRepository(prefs)),
                loggerProvider.overrideWithValue(&Logger::instance()),
                planInferProvider.overrideWithValue(std::shared_ptr<InferClient>()),
                serverConfigProvider.overrideWith(
                    [config, configRead](Ref) { return wiringTestConfigAfter(configRead, config); }),
                // The test's machine may have no network beyond loopback: the monitor stays quiet.
                connectivityProvider.overrideWith([this](Ref) { return connectivity.stream(); })};
    }
    std::size_t requestsTo(const std::string& method, const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : sync.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }

    // The configured repository once the run's first pass is over: a pass that finds the service
    // reachable sets the connection itself, whatever the network said meanwhile.
    std::shared_ptr<SyncRepository> afterFirstPass(ProviderContainer& container, std::size_t downloadsBefore) {
        const std::shared_ptr<SyncRepository> repository = configuredRepository(container);
        if (!repository) return nullptr;
        const bool over = runLoopUntil(
            [&] {
                return requestsTo("GET", "/v1/sync/delta") > downloadsBefore && repository->engine() &&
                       !repository->engine()->inFlight();
            },
            std::chrono::seconds(10));
        return over ? repository : nullptr;
    }

    // The repository the wiring's container configured, once it has a client.
    std::shared_ptr<SyncRepository> configuredRepository(ProviderContainer& container) {
        std::shared_ptr<SyncRepository> out;
        runLoopUntil(
            [&] {
                const auto value = container.read(syncRepositoryProvider);
                const auto* r = value.valueOrNull();
                if (r && *r && (*r)->client()) out = *r;
                return out != nullptr;
            },
            std::chrono::seconds(10));
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<PreferenceStore> prefs;
    std::shared_ptr<MemorySecretStore> secrets;
    StreamController<ConnectivityList> connectivity;
};

TEST_F(SyncWiringTest, FirstPassOncePerRunThenLocalChangesGoUpByThemselves) {
    prepareProfile();
    const std::size_t downloadsBefore = requestsTo("GET", "/v1/sync/delta");
    ProviderContainer container(overrides());
    std::unique_ptr<SyncWiring> wiring = wireSync(container, *db);
    ASSERT_TRUE(runLoopUntil([&] { return requestsTo("GET", "/v1/sync/delta") > downloadsBefore; },
                             std::chrono::seconds(10)));
    EXPECT_TRUE(wiring->firstPassStarted());

    // A new configuration of the same run is no new first pass.
    container.invalidate(syncRepositoryProvider);
    runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(requestsTo("GET", "/v1/sync/delta"), downloadsBefore + 1);

    // A task written now leaves a pending row; the trigger uploads it without a pass by hand.
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = "by itself";
    task.sync.enableSync = true;
    const Uuid u = awaitOnLoop(db->taskDao().insertTask(task));
    EXPECT_TRUE(runLoopUntil([&] { return sync.row(kUser, "independentTasks", u.toJson()).has_value(); },
                             std::chrono::seconds(8)));
}

// The fault: the configuration finishing inside the provider's rebuild (the server rows and the
// keyring read after the root was wired) never reaching the first-pass listener, since the
// provider still holds the same repository: the run went without its first pass.
TEST_F(SyncWiringTest, TheFirstPassRunsWhenTheConfigurationArrivesAfterTheWiring) {
    prepareProfile();
    const std::size_t downloadsBefore = requestsTo("GET", "/v1/sync/delta");
    Completer<void> configRead;
    ProviderContainer container(overrides(configRead.future()));
    std::unique_ptr<SyncWiring> wiring = wireSync(container, *db);
    runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(wiring->firstPassStarted());
    configRead.complete();
    EXPECT_TRUE(runLoopUntil([&] { return requestsTo("GET", "/v1/sync/delta") > downloadsBefore; },
                             std::chrono::seconds(10)));
    EXPECT_TRUE(wiring->firstPassStarted());
}

// The faults: the connection left as it was when the network goes (passes keep failing against
// an unreachable service, or a dead device shows as connected), or one that never comes back.
TEST_F(SyncWiringTest, TheConnectionFollowsTheNetwork) {
    prepareProfile();
    const std::size_t downloadsBefore = requestsTo("GET", "/v1/sync/delta");
    ProviderContainer container(overrides());
    std::unique_ptr<SyncWiring> wiring = wireSync(container, *db);
    ASSERT_NE(afterFirstPass(container, downloadsBefore), nullptr);
    SyncStateNotifier& state = SyncStateNotifier::instance();
    struct Step {
        ConnectivityList kinds;
        SyncConnectionState connection;
    };
    const Step steps[] = {
        {{ConnectivityKind::wifi}, SyncConnectionState::connected},
        {{ConnectivityKind::none}, SyncConnectionState::disconnected},
        {{ConnectivityKind::ethernet, ConnectivityKind::vpn}, SyncConnectionState::connected},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(enumName(step.kinds.front())));
        connectivity.add(step.kinds);
        EXPECT_TRUE(runLoopUntil([&] { return state.connection() == step.connection; }, std::chrono::seconds(5)))
            << enumName(state.connection());
        if (step.kinds.front() == ConnectivityKind::none) {
            EXPECT_EQ(prefs->getBool(std::string(kSyncServerReachableKey)), std::optional<bool>(false));
        }
    }
}

// The fault: the network coming back only turning the connection connected, so a change made
// offline (its own pass failed against the unreachable service) waited for some later trigger.
TEST_F(SyncWiringTest, TheNetworkComingBackStartsAPassThatTakesUpOfflineChanges) {
    prepareProfile();
    const std::size_t downloadsBefore = requestsTo("GET", "/v1/sync/delta");
    ProviderContainer container(overrides());
    std::unique_ptr<SyncWiring> wiring = wireSync(container, *db);
    const std::shared_ptr<SyncRepository> repository = afterFirstPass(container, downloadsBefore);
    ASSERT_NE(repository, nullptr);
    SyncStateNotifier& state = SyncStateNotifier::instance();

    connectivity.add({ConnectivityKind::none});
    ASSERT_TRUE(runLoopUntil([&] { return state.connection() == SyncConnectionState::disconnected; },
                             std::chrono::seconds(5)));
    sync.setUnreachable(true);
    const std::size_t requestsBefore = sync.requests().size();
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = "written offline";
    task.sync.enableSync = true;
    const Uuid u = awaitOnLoop(db->taskDao().insertTask(task));
    // The change's own pass tries and fails: the service cannot be reached (a device without a
    // key first looks at the account's data, and that look fails too).
    ASSERT_TRUE(runLoopUntil(
        [&] {
            return sync.requests().size() > requestsBefore && repository->engine() &&
                   !repository->engine()->inFlight() && !repository->engine()->looping();
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(sync.row(kUser, "independentTasks", u.toJson()).has_value());
    runLoopUntil([] { return false; }, std::chrono::seconds(4));
    EXPECT_FALSE(sync.row(kUser, "independentTasks", u.toJson()).has_value());

    sync.setUnreachable(false);
    connectivity.add({ConnectivityKind::wifi});
    EXPECT_TRUE(runLoopUntil([&] { return sync.row(kUser, "independentTasks", u.toJson()).has_value(); },
                             std::chrono::seconds(8)));
    EXPECT_EQ(state.connection(), SyncConnectionState::connected);
}

// The fault: signing out leaves the repository with the old client, so the signed-out profile
// keeps uploading with tokens it no longer holds.
TEST_F(SyncWiringTest, SigningOutConfiguresTheRepositoryAgainWithoutAClient) {
    prepareProfile();
    ProviderContainer container(overrides());
    std::unique_ptr<SyncWiring> wiring = wireSync(container, *db);
    auto& user = container.notifier(userStateProvider);
    user.markLoggedIn(kUser, "");
    const std::shared_ptr<SyncRepository> repository = configuredRepository(container);
    ASSERT_NE(repository, nullptr);
    const AsyncValue<std::shared_ptr<TokenRepository>> tokens = container.read(tokenRepositoryProvider);
    ASSERT_NE(tokens.valueOrNull(), nullptr);
    awaitOnLoop((*tokens.valueOrNull())->logout());
    user.markLoggedOut();
    EXPECT_TRUE(runLoopUntil([&] { return !repository->client().has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(SyncStateNotifier::instance().connection(), SyncConnectionState::closed);
}

// The fault: "Last Modified By" showing a raw id for a device the account names, or a name for
// one it does not know; and names left behind when sync is no longer wired.
TEST_F(SyncWiringTest, TheEditPagesNameTheDevicesTheRepositoryLists) {
    prepareProfile();
    awaitOnLoop(db->deviceDao().saveClients({{"client-7", "Study laptop"}, {"client-8", ""}}));
    {
        ProviderContainer container(overrides());
        std::unique_ptr<SyncWiring> wiring = wireSync(container, *db);
        ASSERT_NE(configuredRepository(container), nullptr);
        struct Case {
            std::string by;
            std::string shown;
        };
        for (const Case& c : {Case{"client-7", "Study laptop"}, Case{"client-8", "client-8"},
                              Case{"client-404", "client-404"}, Case{"", "Local"}}) {
            SCOPED_TRACE(c.by);
            SyncModel model;
            model.lastModifiedBy = c.by;
            const ClientNames names = knownClientNames();
            EXPECT_EQ(syncInfoTiles(model, &names).back().value, c.shown);
        }
    }
    EXPECT_TRUE(knownClientNames().empty());
}

}  // namespace
