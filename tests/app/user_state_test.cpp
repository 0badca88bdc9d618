// The token repository provider over the configuration and the user state that start-up builds
// from it: signed in from the stored token, then checked with the account service without
// waiting, where only the service's own refusal signs the user out.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/user_state_notifier.hpp"
#include "platform/preference_store.hpp"
#include "support/test_account_server.hpp"
#include "support/test_env.hpp"
#include "sync/sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;

namespace {

// Every test gets its own account server, preferences file and in-memory keyring. The containers
// built within one test share them, so what one container stores is there for the next.
class UserStateTest : public ::testing::Test {
protected:
    UserStateTest() { accounts.addUser("ada", "lovelace-1815", "ada@example.org"); }

    // The configuration comes as a function, so a test decides when it completes and with which
    // account URL.
    std::vector<ProviderOverride> overrides(std::function<Task<ServerConfig>()> config) {
        return {sharedPreferencesProvider.overrideWithValue(preferences), secretStoreProvider.overrideWithValue(secrets),
                loggerProvider.overrideWithValue(&Logger::instance()),
                serverConfigProvider.overrideWith([config](Ref) { return config(); })};
    }
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame, so
    // that object has to outlive the task. The copy held by the factory in `overrides` sees to
    // this.
    static std::function<Task<ServerConfig>()> accountAt(std::string url) {
        return [url]() -> Task<ServerConfig> {
            ServerConfig c;
            c.accountServerUrl = url;
            co_return c;
        };
    }
    // A device signed in earlier: its key is in the keyring.
    std::string signedInKey() {
        // This login is itself a request to `accounts`, so request counts taken later have to be
        // relative.
        AccountApiClient client(accounts.url("/"), std::nullopt);
        EXPECT_TRUE(awaitOnLoop(client.login("ada", "lovelace-1815")));
        return *client.accountToken();
    }

    TestAccountServer accounts;
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(freshDir("user-state") / "prefs.json");
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(UserStateTest, TheProviderWaitsForTheConfigurationAndNeedsAnAccountUrl) {
    Completer<ServerConfig> gate;
    ProviderContainer c(overrides([f = gate.future()]() -> Task<ServerConfig> { co_return co_await f; }));
    // The gate is still closed here: the future completes with null instead of hanging until a
    // configuration arrives.
    EXPECT_EQ(awaitOnLoop(c.future(tokenRepositoryProvider)), nullptr);
    ServerConfig config;
    config.accountServerUrl = accounts.url("/");
    gate.complete(config);
    awaitOnLoop(c.future(serverConfigProvider));
    // The repository appears only once the provider has been rebuilt with the configuration, so it
    // is polled. The check needs both a value and a non-null pointer in it, as null was a valid
    // value before.
    ASSERT_TRUE(runLoopUntil([&] {
        const auto value = c.read(tokenRepositoryProvider);
        const auto* v = value.valueOrNull();
        return v && *v;
    }));

    // An empty URL gives a null repository, while a URL with an unsupported scheme fails the
    // future.
    ProviderContainer empty(overrides(accountAt("")));
    EXPECT_EQ(awaitOnLoop(empty.future(tokenRepositoryProvider)), nullptr);
    ProviderContainer broken(overrides(accountAt("ftp://accounts")));
    EXPECT_THROW(awaitOnLoop(broken.future(tokenRepositoryProvider)), FormatError);
}

TEST_F(UserStateTest, StartUpTakesTheStoredStateAndOnlyTheServicesRefusalSignsOut) {
    const std::string goodKey = signedInKey();
    const std::string offline = "http://127.0.0.1:" + std::to_string(unusedPort()) + "/";
    const struct {
        const char* name;
        std::string url;
        std::string key;
        bool signedInAfter;
    } cases[] = {
        {"the service knows the key", accounts.url("/"), goodKey, true},
        {"the service cannot be reached", offline, goodKey, true},
        {"the service refuses the key", accounts.url("/"), "revoked-key", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        awaitOnLoop(secrets->write("token4Account", tc.key));
        (void)preferences->setString("ksvUsername", "ada");  // reads see it at once
        (void)preferences->remove("ksvEmail");  // left by the case before
        (void)preferences->remove("ksvEmailVerified");
        ProviderContainer c(overrides(accountAt(tc.url)));
        // The login and the earlier cases have already left requests on the server.
        const std::size_t before = accounts.requests().size();
        awaitOnLoop(refreshUserStateAtStartUp(c));
        // Even "revoked-key" counts as signed in here, because the state comes from the stored
        // token before any refusal is applied.
        EXPECT_EQ(c.read(userStateProvider), (ProfileState{"ada", "", true, false})) << c.read(userStateProvider).toString();
        // The offline case never reaches this server, so its wait ends at once.
        ASSERT_TRUE(runLoopUntil([&] { return accounts.requests().size() > before || tc.url == offline; }));
        // A recorded request does not mean its answer has been handled. The condition is never
        // true, so the loop runs for the full 300 ms.
        runLoopUntil([] { return false; }, 300ms);  // the refresh ends on its own
        const ProfileState after = c.read(userStateProvider);
        EXPECT_EQ(after.isLoggedIn, tc.signedInAfter);
        // A refusal clears the signed-in flag but keeps the username.
        EXPECT_EQ(after.username, "ada");
    }
}

TEST_F(UserStateTest, TheNotifierMovesBetweenSignedInAndOut) {
    ProviderContainer c(overrides(accountAt("")));
    auto& n = c.notifier(userStateProvider);
    EXPECT_EQ(c.read(userStateProvider), ProfileState{});
    // Set before signing in, to show that `markLoggedIn` leaves the verified flag alone.
    n.setEmailVerified(true);
    n.markLoggedIn("ada", "ada@example.org");
    EXPECT_EQ(c.read(userStateProvider), (ProfileState{"ada", "ada@example.org", true, true}));
    // Signing out changes only `isLoggedIn`; name, email and verified flag stay.
    n.markLoggedOut();
    EXPECT_EQ(c.read(userStateProvider), (ProfileState{"ada", "ada@example.org", false, true}));
    EXPECT_EQ(c.read(userStateProvider).toString(),
              "ProfileState(username: ada, email: ada@example.org, isLoggedIn: false, isEmailVerified: true)");
}

}  // namespace
