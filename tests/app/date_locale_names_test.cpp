// Month and weekday names: Monday first in every list, the language of the setting, and the
// desktop's language when the setting is empty.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "support/test_env.hpp"

using namespace ksv;

// Checks the names twice: first by passing a language tag straight to dateLocaleNamesFor, then by
// reading them through a provider container whose locale setting changes. The second test swaps
// ICU's process-wide default locale to play the desktop's language, so it puts the old one back at
// the end.
TEST(DateLocaleNamesTest, NamesStartOnMondayInTheLanguageOfTheSetting) {
    struct Case {
        const char* tag;
        const char* monday;
        const char* shortMonday;
        const char* shortestMonday;
        const char* january;
        const char* december;
    };
    const Case cases[] = {
        {"en", "Monday", "Mon", "M", "January", "December"},
        {"es", "lunes", "lun", "L", "enero", "diciembre"},
        {"zh", "星期一", "周一", "一", "一月", "十二月"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const DateLocaleNames names = dateLocaleNamesFor(c.tag);
        // A short fullWeekdays or shortestWeekdays ends the test here, before its element 0 is
        // read.
        ASSERT_EQ(names.fullWeekdays.size(), 7u);
        ASSERT_EQ(names.shortestWeekdays.size(), 7u);
        ASSERT_EQ(names.shortMonths.size(), 12u);
        EXPECT_EQ(names.fullWeekdays[0], c.monday);
        EXPECT_EQ(names.shortWeekdays[0], c.shortMonday);
        EXPECT_EQ(names.shortestWeekdays[0], c.shortestMonday);
        EXPECT_EQ(names.fullMonths[0], c.january);
        EXPECT_EQ(names.fullMonths[11], c.december);
    }
}

TEST(DateLocaleNamesTest, ProviderFollowsTheSetting) {
    UErrorCode status = U_ZERO_ERROR;
    // A copy, not a reference, because setDefault replaces the locale that getDefault refers to.
    const icu::Locale before = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("es", "ES"), status);
    auto store = std::make_shared<PreferenceStore>(test::freshDir("localenames") / "prefs.json");
    // Both overrides share one store, so the preferences and the settings repository cannot
    // disagree.
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store),
                         settingsRepositoryProvider.overrideWithValue(SettingsRepository(store))});
    EXPECT_EQ(c.read(dateLocaleNamesProvider).fullWeekdays[0], "lunes");  // "" follows the desktop
    SettingsModel settings = c.read(settingsProvider);
    settings.locale = "en";
    // The edited settings are a local copy; the container sees "en" only after this update. ICU's
    // default is still Spanish at the next read, so "Monday" shows that the setting wins and that
    // the earlier "lunes" is not kept.
    c.notifier(settingsProvider).update(settings);
    EXPECT_EQ(c.read(dateLocaleNamesProvider).fullWeekdays[0], "Monday");
    icu::Locale::setDefault(before, status);
}
