// A profile for the account and sync screens' tests: a database file, a preference store, a
// memory keyring and the test account and sync services on 127.0.0.1, wired into a provider
// container as the program's root scope wires them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "app/user_state_notifier.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "platform/stream.hpp"
#include "support/test_env.hpp"
#include "sync/connectivity.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_test_fixture.hpp"

namespace ksv::test {

class AccountFlowsFixture : public SyncServersFixture {
protected:
    static constexpr const char* kPassword = "lovelace-1815";

    AccountFlowsFixture()
        : dir(freshDir("account-flows")),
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
    std::vector<ProviderOverride> accountOverrides() {
        const ServerConfig config = serverConfig();
        return {databaseProvider.overrideWithValue(db.get()),
                sharedPreferencesProvider.overrideWithValue(prefs),
                secretStoreProvider.overrideWithValue(keyring ? keyring : std::shared_ptr<SecretStore>(secrets)),
                settingsRepositoryProvider.overrideWithValue(SettingsRepository(prefs)),
                loggerProvider.overrideWithValue(&Logger::instance()),
                planInferProvider.overrideWithValue(std::shared_ptr<InferClient>()),
                serverConfigProvider.overrideWith([config](Ref) -> Task<ServerConfig> { co_return config; }),
                connectivityProvider.overrideWith([this](Ref) { return connectivity.stream(); })};
    }
    // The loaded token repository of the container.
    std::shared_ptr<TokenRepository> loadedTokens(ProviderContainer& container) {
        return awaitOnLoop(container.future(tokenRepositoryProvider));
    }
    // Signed in as the seeded user, as the sign-in page leaves it.
    void signIn(ProviderContainer& container) {
        auto tokens = loadedTokens(container);
        awaitOnLoop(tokens->login(kUser, kPassword));
        container.notifier(userStateProvider).markLoggedIn(kUser, "");
    }

    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<PreferenceStore> prefs;
    std::shared_ptr<MemorySecretStore> secrets;
    // The keyring the container uses when a test sets one (one that fails some reads, say).
    std::shared_ptr<SecretStore> keyring;
    StreamController<ConnectivityList> connectivity;
    std::vector<std::string> messages;
};

}  // namespace ksv::test
