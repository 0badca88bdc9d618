// The provider of the inference client: none while the configuration loads or has no URL (with
// its warning), a client built from the settings and the configuration otherwise, token
// functions only with a token repository, and a new client on every change.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_providers.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

class FakeTokens final : public TokenRepository {
public:
    Task<std::optional<std::string>> accessToken() override { co_return std::optional<std::string>("current"); }
    Task<std::optional<std::string>> freshAccessToken() override {
        ++refreshes;
        co_return std::optional<std::string>("fresh");
    }
    int refreshes = 0;
};

std::size_t warningsAbout(std::string_view text) {
    const auto entries = Logger::instance().recent();
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const LogEntry& e) {
        return e.level == LogLevel::warning && e.message == text;
    }));
}

constexpr std::string_view kNotConfigured = "Infer Server URL is not configured";

class PlanInferProviderTest : public ::testing::Test {
protected:
    std::vector<ProviderOverride> overrides(std::function<Task<ServerConfig>()> config) {
        return {sharedPreferencesProvider.overrideWithValue(store),
                loggerProvider.overrideWithValue(&Logger::instance()),
                serverConfigProvider.overrideWith([config](Ref) { return config(); })};
    }
    static std::function<Task<ServerConfig>()> withUrl(std::string url) {
        return [url]() -> Task<ServerConfig> {
            ServerConfig c;
            c.inferServerUrl = url;
            co_return c;
        };
    }

    std::shared_ptr<PreferenceStore> store =
        std::make_shared<PreferenceStore>(test::freshDir("infer-provider") / "prefs.json");
};

}  // namespace

// While the configuration has not loaded there must be no client and no warning: the warning is
// for a configuration without a URL, not for one still on its way.
TEST_F(PlanInferProviderTest, NoneAndSilentWhileTheConfigurationLoads) {
    Logger::instance().clearRecent();
    Completer<ServerConfig> gate;
    ProviderContainer c(overrides([f = gate.future()]() -> Task<ServerConfig> { co_return co_await f; }));
    EXPECT_EQ(c.read(planInferProvider), nullptr);
    EXPECT_EQ(warningsAbout(kNotConfigured), 0u);

    // Once it arrives the watcher is rebuilt into a client.
    ServerConfig config;
    config.inferServerUrl = "https://infer.example.test";
    gate.complete(config);
    runUntilComplete(c.future(serverConfigProvider));
    EXPECT_NE(c.read(planInferProvider), nullptr);
}

// An empty URL gives no client and the warning at each build, so the log says why no tasks are
// generated.
TEST_F(PlanInferProviderTest, EmptyUrlGivesNoneWithAWarningPerBuild) {
    Logger::instance().clearRecent();
    ProviderContainer c(overrides(withUrl("")));
    runUntilComplete(c.future(serverConfigProvider));
    EXPECT_EQ(c.read(planInferProvider), nullptr);
    EXPECT_EQ(warningsAbout(kNotConfigured), 1u);
    SettingsModel s = c.read(settingsProvider);
    s.locale = "es";
    (void)c.notifier(settingsProvider).update(s);
    EXPECT_EQ(c.read(planInferProvider), nullptr);
    EXPECT_EQ(warningsAbout(kNotConfigured), 2u);
}

// The client must carry the URL, the settings' version and zone, the location only when both
// coordinates are set, no token functions without a token repository, and be a new client after
// a settings change.
TEST_F(PlanInferProviderTest, ClientFollowsTheSettings) {
    ProviderContainer c(overrides(withUrl("https://infer.example.test/base")));
    runUntilComplete(c.future(serverConfigProvider));
    runUntilComplete(c.future(tokenRepositoryProvider));
    const auto first = c.read(planInferProvider);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->api().config().baseUrl, "https://infer.example.test/base");
    EXPECT_EQ(first->api().config().apiVersion, "jsonv1");
    EXPECT_FALSE(first->api().config().timezone.has_value());
    EXPECT_FALSE(first->api().config().location.has_value());
    EXPECT_FALSE(first->api().config().accessToken);
    EXPECT_FALSE(first->api().config().refreshToken);

    SettingsModel s = c.read(settingsProvider);
    s.timezone = "Asia/Tokyo";
    s.latitude = 35.68;
    (void)c.notifier(settingsProvider).update(s);
    const auto second = c.read(planInferProvider);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->api().config().timezone, "Asia/Tokyo");
    EXPECT_FALSE(second->api().config().location.has_value()) << "a latitude alone is no location";

    s.longitude = 139.69;
    (void)c.notifier(settingsProvider).update(s);
    EXPECT_EQ(c.read(planInferProvider)->api().config().location, std::make_pair(35.68, 139.69));
}

// With a token repository both functions must reach it: the current token for requests and the
// refreshed one after a 401.
TEST_F(PlanInferProviderTest, TokenFunctionsAreBoundToTheRepository) {
    auto tokens = std::make_shared<FakeTokens>();
    Completer<std::shared_ptr<TokenRepository>> signedIn;
    auto o = overrides(withUrl("https://infer.example.test"));
    o.push_back(tokenRepositoryProvider.overrideWith(
        [f = signedIn.future()](Ref) -> Task<std::shared_ptr<TokenRepository>> { co_return co_await f; }));
    ProviderContainer c(std::move(o));
    runUntilComplete(c.future(serverConfigProvider));
    // Still loading: a client without token functions.
    ASSERT_NE(c.read(planInferProvider), nullptr);
    EXPECT_FALSE(c.read(planInferProvider)->api().config().accessToken);

    signedIn.complete(tokens);
    runUntilComplete(c.future(tokenRepositoryProvider));
    const auto client = c.read(planInferProvider);
    ASSERT_TRUE(client->api().config().accessToken && client->api().config().refreshToken);
    EXPECT_EQ(runUntilComplete(client->api().config().accessToken()), "current");
    EXPECT_EQ(runUntilComplete(client->api().config().refreshToken()), "fresh");
    EXPECT_EQ(tokens->refreshes, 1);
}

// A stored URL that is no http or https URL must make the provider fail with a format error,
// not build a client that sends plans somewhere unexpected.
TEST_F(PlanInferProviderTest, UrlThatIsNoHttpUrlFails) {
    ProviderContainer c(overrides(withUrl("file:///etc/hosts")));
    runUntilComplete(c.future(serverConfigProvider));
    EXPECT_THROW(c.read(planInferProvider), FormatError);
}
