// The logical today: the calendar day before while the day start has not passed (not 24 hours
// before, which next to a DST change is the wrong date), the next change of day in the zone, and
// the day clock moving on by itself at the day start, after a clock jump and with a new zone.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

WallTime wallOfUtc(int y, int mo, int d, int h, int mi = 0, int s = 0, int us = 0) {
    return WallTime(Duration(DateTime::utc(y, mo, d, h, mi, s, 0, us).microsecondsSinceEpoch()));
}

}  // namespace

TEST(LogicalDayTest, LogicalNowIsTheCalendarDayBeforeUntilTheDayStart) {
    struct Case {
        const char* what;
        const char* zone;
        WallTime now;
        int dayStartHour;
        CivilDateTime expected;
    };
    const Case cases[] = {
        {"exactly at the day start", "UTC", wallOfUtc(2026, 3, 3, 6), 6, {{2026, 3, 3}, 6, 0, 0, 0}},
        {"a microsecond before it", "UTC", wallOfUtc(2026, 3, 3, 5, 59, 59, 999'999), 6,
         {{2026, 3, 2}, 5, 59, 59, 999'999}},
        {"across a month end", "UTC", wallOfUtc(2026, 3, 1, 2), 6, {{2026, 2, 28}, 2, 0, 0, 0}},
        // 00:30 EDT on 9 March, after the 23-hour 8 March: 24 hours back is 7 March 23:30.
        {"after the spring-forward day", "America/New_York", wallOfUtc(2026, 3, 9, 4, 30), 1,
         {{2026, 3, 8}, 0, 30, 0, 0}},
        // 00:30 in Tokyo is still the day before in UTC; the zone's date counts.
        {"zone ahead of UTC", "Asia/Tokyo", wallOfUtc(2026, 5, 4, 15, 30), 6, {{2026, 5, 4}, 0, 30, 0, 0}},
        {"day start at midnight", "UTC", wallOfUtc(2026, 5, 4, 0), 0, {{2026, 5, 4}, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeClockScope clock(c.now);
        const CivilDateTime got = logicalNow(std::string(c.zone), timeOfDay(c.dayStartHour, 0));
        EXPECT_EQ(got.date, c.expected.date);
        EXPECT_EQ(got.toWallMicros(), c.expected.toWallMicros());
    }
}

TEST(LogicalDayTest, NextDayChangeIsMidnightOrTheDayStart) {
    struct Case {
        const char* what;
        const char* zone;
        DateTime now;
        DateTime expected;
    };
    const Case cases[] = {
        {"before the day start", "UTC", DateTime::utc(2026, 3, 3, 5), DateTime::utc(2026, 3, 3, 6)},
        {"after the day start", "UTC", DateTime::utc(2026, 3, 3, 6), DateTime::utc(2026, 3, 4)},
        // Berlin: midnight is 23:00 UTC in winter.
        {"midnight in the zone", "Europe/Berlin", DateTime::utc(2026, 1, 10, 12), DateTime::utc(2026, 1, 10, 23)},
        // 8 March 2026 in New York: the day start 06:00 comes 5 hours after midnight, in EDT.
        {"on the spring-forward day", "America/New_York", DateTime::utc(2026, 3, 8, 5), DateTime::utc(2026, 3, 8, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nextDayChange(std::string(c.zone), timeOfDay(6, 0), c.now).microsecondsSinceEpoch(),
                  c.expected.microsecondsSinceEpoch());
    }
}

// A program left open: the clock's dates move at midnight (calendar) and the day start (logical)
// without anyone asking, follow a clock that jumps without firing timers, and a new zone.
TEST(LogicalDayTest, DayClockFollowsTheClockAndTheZone) {
    test::FakeClockScope clock(wallOfUtc(2026, 6, 10, 22));
    auto store = std::make_shared<PreferenceStore>(test::freshDir("dayclock") / "prefs.json");
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store),
                         settingsRepositoryProvider.overrideWithValue(SettingsRepository(store))});
    std::vector<DayClock> seen;
    auto sub = c.listen(dayClockProvider, [&](const auto&, const DayClock& d) { seen.push_back(d); }, nullptr, true);
    const CivilDate d10{2026, 6, 10}, d11{2026, 6, 11}, d20{2026, 6, 20}, d21{2026, 6, 21};
    EXPECT_EQ(seen.back(), (DayClock{d10, d10}));

    clock.clock().advance(2h);  // midnight
    EXPECT_EQ(seen.back(), (DayClock{d11, d10}));
    clock.clock().advance(6h - 1us);
    EXPECT_EQ(seen.back(), (DayClock{d11, d10}));
    clock.clock().advance(1us);  // 06:00
    EXPECT_EQ(seen.back(), (DayClock{d11, d11}));
    EXPECT_EQ(seen.size(), 3u);  // nothing between the changes

    clock.clock().setNow(wallOfUtc(2026, 6, 20, 16));  // the machine slept; no timer fired
    clock.clock().advance(DayClockNotifier::kLongestWait);
    EXPECT_EQ(seen.back(), (DayClock{d20, d20}));

    // 16:01 UTC is 01:01 on the 21st in Tokyo, before its day start.
    SettingsModel settings = c.read(settingsProvider);
    settings.timezone = "Asia/Tokyo";
    c.notifier(settingsProvider).update(settings);
    EXPECT_EQ(seen.back(), (DayClock{d21, d20}));
}
