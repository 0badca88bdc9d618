// The app-wide providers: their overrides, the failures without them, and settings changes
// that reach watchers and the store.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

std::string failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const StateError& e) {
        return e.what();
    }
    return "(no StateError)";
}

}  // namespace

// Without the start-up overrides each provider must fail with its own message, not hand out a
// store or logger nobody configured.
TEST(AppProvidersTest, DefaultBodiesFailWithTheirMessages) {
    ProviderContainer c;
    EXPECT_EQ(failureOf([&] { c.read(appModeProvider); }), "AppMode must be initialized");
    EXPECT_EQ(failureOf([&] { c.read(loggerProvider); }), "loggerProvider must be overridden with the process's logger");
    const std::string store = "The preference store must be initialized first: override sharedPreferencesProvider with it";
    EXPECT_EQ(failureOf([&] { c.read(sharedPreferencesProvider); }), store);
    // The repository and the settings are built on the store, so they fail with its message.
    EXPECT_EQ(failureOf([&] { c.read(settingsRepositoryProvider); }), store);
    EXPECT_EQ(failureOf([&] { c.read(settingsProvider); }), store);
}

// With the four overrides the settings come from the overridden repository's store at once, an
// update reaches watchers before the save finishes, and the saved record is in the file.
TEST(AppProvidersTest, SettingsLoadFromTheRepositoryAndUpdatesAreSaved) {
    auto store = std::make_shared<PreferenceStore>(test::freshDir("providers") / "prefs.json");
    store->setInt(SettingsRepository::minFreeTimeMinutesKey, 50);
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store),
                         settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                         loggerProvider.overrideWithValue(&Logger::instance()),
                         appModeProvider.overrideWithValue(AppMode::widget)});
    EXPECT_EQ(c.read(appModeProvider), AppMode::widget);
    EXPECT_EQ(c.read(loggerProvider), &Logger::instance());
    EXPECT_EQ(c.read(settingsProvider).minFreeTimeMinutes, 50);

    std::vector<std::string> seen;
    auto sub = c.listen(settingsProvider, [&](const std::optional<SettingsModel>&, const SettingsModel& next) {
        seen.push_back(next.timezone.value_or("-"));
    });
    SettingsModel next = c.read(settingsProvider);
    next.timezone = "America/New_York";
    Future<void> saved = c.notifier(settingsProvider).update(next);
    EXPECT_EQ(seen, std::vector<std::string>{"America/New_York"});
    EXPECT_EQ(c.read(settingsProvider), next);
    EXPECT_FALSE(saved.isCompleted());

    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(saved));
    PreferenceStore reread(store->path());
    EXPECT_EQ(SettingsRepository(std::shared_ptr<PreferenceStore>(&reread, [](PreferenceStore*) {})).load(), next);
}

// Without an override the repository is built over the overridden store, so a process that
// overrides only the store still loads and saves its settings there.
TEST(AppProvidersTest, RepositoryDefaultsToTheOverriddenStore) {
    auto store = std::make_shared<PreferenceStore>(test::freshDir("providers-store") / "prefs.json");
    store->setString(SettingsRepository::localeKey, "es");
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store)});
    EXPECT_EQ(c.read(settingsRepositoryProvider).store(), store);
    EXPECT_EQ(c.read(settingsProvider).locale, "es");
    SettingsModel next = c.read(settingsProvider);
    next.locale = "ja";
    (void)c.notifier(settingsProvider).update(next);
    EXPECT_EQ(store->getString(SettingsRepository::localeKey), "ja");
}
