// Calendar arithmetic: day counts across leap rules, negative years and years beyond date/tz's
// range, and weekdays.
#include <gtest/gtest.h>

#include "model/civil_date.hpp"

using namespace ksv;

// Day numbers must match known dates, including the century leap rules and years before 0.
TEST(CivilDateTest, DayNumbers) {
    struct Case {
        CivilDate date;
        std::int64_t days;
        int weekday;
    } cases[] = {
        {{1970, 1, 1}, 0, 4},          {{1969, 12, 31}, -1, 3},     {{2000, 2, 29}, 11016, 2},
        {{2000, 3, 1}, 11017, 3},      {{1900, 3, 1}, -25508, 4},   {{2024, 5, 6}, 19849, 1},
        {{0, 1, 1}, -719528, 6},       {{-1, 12, 31}, -719529, 5},  {{275760, 9, 13}, 100000000, 6},
        {{-271821, 4, 20}, -100000000, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.date.toDays(), c.days) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        EXPECT_EQ(CivilDate::fromDays(c.days), c.date) << c.days;
        EXPECT_EQ(c.date.weekday(), c.weekday) << c.days;
    }
}

// Walking day by day over four centuries must visit every valid date once, in order.
TEST(CivilDateTest, ConsecutiveDaysCoverTheCalendar) {
    CivilDate d{1599, 12, 31};
    std::int64_t n = d.toDays();
    for (int i = 0; i < 146097; ++i) {
        CivilDate next = d.nextDay();
        ASSERT_TRUE(next.isValid());
        ASSERT_LT(d, next);
        ASSERT_EQ(next.toDays(), ++n);
        ASSERT_EQ(next.day, next.month == d.month ? d.day + 1 : 1);
        d = next;
    }
    EXPECT_EQ(d, (CivilDate{1999, 12, 31}));
    EXPECT_FALSE((CivilDate{1900, 2, 29}.isValid()));
    EXPECT_TRUE((CivilDate{2000, 2, 29}.isValid()));
}

// Wall microseconds split into fields and back, also before the epoch.
TEST(CivilDateTest, WallMicros) {
    CivilDateTime t{{1969, 12, 31}, 23, 59, 59, 999999};
    EXPECT_EQ(t.toWallMicros(), -1);
    EXPECT_EQ(CivilDateTime::fromWallMicros(-1), t);
    CivilDateTime u{{2024, 5, 6}, 9, 30, 15, 123456};
    EXPECT_EQ(CivilDateTime::fromWallMicros(u.toWallMicros()), u);
}
