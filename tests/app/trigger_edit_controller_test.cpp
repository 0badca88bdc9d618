// The trigger edit controller (edited states written back with the start kept, the editor it
// offers, its validation and its description with the locale's names) and the examples provider
// (logged, the settings' zone's date, recomputed with the date names, failing for a language
// outside the four).
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "app/trigger_edit_controller.hpp"
#include "app/trigger_examples_provider.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "support/test_env.hpp"

using namespace ksv;

// Catches a state change that loses the start, notifies without a change, or an easy editor
// offered for a rule whose `last` it would drop.
TEST(TriggerEditControllerTest, StatesGoBackWithTheStartAndNotifyOnlyOnChange) {
    TriggerEditController c(DateRP{.from = "2026-03-01", .every = TextList{"day"}});
    EXPECT_EQ(c.draftType(), DraftType::trigger);
    int calls = 0;
    c.addListener([&] { ++calls; });

    EXPECT_FALSE(c.setState(c.asDaily()));  // the same rule again
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(c.isDirty());

    EXPECT_TRUE(c.setState(DailyPatternState{2}));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c.current() == TriggerModel(AdvancedRP{.from = "2026-03-01", .every = "2day"}));
    EXPECT_TRUE(c.setState(DailyPatternState{1}));
    EXPECT_TRUE(c.current() == c.initial());
    EXPECT_FALSE(c.isDirty());

    EXPECT_TRUE(c.setFrom(std::nullopt));
    EXPECT_TRUE(c.current() == TriggerModel(DateRP{.every = TextList{"day"}}));
    EXPECT_EQ(calls, 3);

    const TriggerEditController weeklyWithLast(
        AdvancedRP{.every = "2week", .on = TextList{"Mon"}, .last = TextList{"1day"}});
    EXPECT_EQ(weeklyWithLast.easyPattern(), EasyTriggerPattern::weekly);
    EXPECT_EQ(weeklyWithLast.easyEditorPattern(), std::nullopt);

    const TriggerEditController noDay(AdvancedRP{.every = "1week"});
    EXPECT_EQ(noDay.validate(), std::vector<std::string>{"weekly trigger needs a weekday or a start date"});
    EXPECT_TRUE(TriggerEditController(AdvancedRP{.from = "2026-03-01", .every = "1week"}).validate().empty());
}

// Catches descriptions that ignore the locale's names or the caller's today.
TEST(TriggerEditControllerTest, DescribesWithTheLocaleNames) {
    const TriggerEditController c(AdvancedRP{.from = "2026-03-10", .every = "2week", .on = TextList{"Sat"}});
    const DateLocaleNames ja = dateLocaleNamesFor("ja");
    const DateLocaleNames es = dateLocaleNamesFor("es");
    const CivilDate today{2026, 3, 7};
    EXPECT_EQ(c.describe(EasyTriggerPattern::weekly, AppLocalizations(Language::ja), ja, today),
              "2週間ごとの土曜日（2026-03-10から）");
    EXPECT_EQ(c.describe(EasyTriggerPattern::weekly, AppLocalizations(Language::es), es, today),
              "cada 2 semanas los sábado (desde 2026-03-10)");
    EXPECT_EQ(c.describe(EasyTriggerPattern::weekly, AppLocalizations(Language::es), es, CivilDate{2026, 3, 10}),
              "cada 2 semanas los sábado");
    EXPECT_EQ(c.appendFromSuffix("x", AppLocalizations(Language::zh), today), "x（从 2026-03-10 开始）");
}

// Catches examples made for the UTC date instead of the settings' zone, a missing log line, a
// member that does not follow new date names, and an unsupported language giving examples.
TEST(TriggerEditControllerTest, ExamplesProviderFollowsTheZoneAndTheNames) {
    // 20:00 UTC on Friday 6 March is 09:00 on Saturday 7 March in Auckland.
    test::FakeClockScope clock(WallTime(Duration(DateTime::utc(2026, 3, 6, 20).microsecondsSinceEpoch())));
    auto store = std::make_shared<PreferenceStore>(test::freshDir("triggerexamples") / "prefs.json");
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store),
                         settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                         loggerProvider.overrideWithValue(&Logger::instance())});
    SettingsModel settings = c.read(settingsProvider);
    settings.timezone = "Pacific/Auckland";
    settings.locale = "en";
    c.notifier(settingsProvider).update(settings);
    // The test run may log only warnings; the line is an info line.
    const LogLevel levelBefore = Logger::instance().level();
    Logger::instance().setLevel(LogLevel::info);
    Logger::instance().clearRecent();

    const TriggerExample english = c.read(triggerExamplesProvider("en_US"));
    EXPECT_EQ(english.weekly, "every week on Saturday");
    EXPECT_EQ(english.monthly, "every month on day 7");
    EXPECT_EQ(english.whatIf, "when ");
    const auto logged = Logger::instance().recent();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().message, "triggerExamples called with locale: en_US");
    EXPECT_EQ(logged.back().level, LogLevel::info);
    Logger::instance().setLevel(levelBefore);

    // The date names follow the setting, not the member's locale.
    settings.locale = "ja";
    c.notifier(settingsProvider).update(settings);
    EXPECT_EQ(c.read(triggerExamplesProvider("en_US")).weekly, "every week on 土曜日");
    EXPECT_EQ(c.read(triggerExamplesProvider("ja")).weekly2, "2週間ごとの土曜日");

    EXPECT_THROW(c.read(triggerExamplesProvider("fr_FR")), ArgumentError);
}
