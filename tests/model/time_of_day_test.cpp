// Times of day: reading stored texts, writing hour and minute, and comparing clock fields only.
#include <gtest/gtest.h>

#include "model/time_of_day.hpp"
#include "model/zone_time.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {
struct ClockFields {
    int hour, minute, second, microsecond;
    bool operator==(const ClockFields&) const = default;
};
ClockFields clockOf(const DateTime& t) {
    const auto c = t.civil();
    return {c.hour, c.minute, c.second, c.microsecond};
}
}  // namespace

// Loose texts must read as the right clock, and malformed or out-of-range ones as none rather
// than a normalised time on another hour.
TEST(TimeOfDayTest, ParsesStoredTexts) {
    struct Case {
        const char* text;
        std::optional<ClockFields> expected;
    } cases[] = {
        {"06:00", ClockFields{6, 0, 0, 0}},
        {"6:5", ClockFields{6, 5, 0, 0}},
        {"06:00:30", ClockFields{6, 0, 30, 0}},
        {"23:59:59:77", ClockFields{23, 59, 59, 0}},  // parts after the third are ignored
        {"07:15:xx", ClockFields{7, 15, 0, 0}},       // unreadable seconds count as 0
        {"07:15:75", ClockFields{7, 15, 0, 0}},
        {"00:00", ClockFields{0, 0, 0, 0}},
        {"6", std::nullopt},
        {"", std::nullopt},
        {"ab:cd", std::nullopt},
        {"6:", std::nullopt},
        {":30", std::nullopt},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"-1:30", std::nullopt},
        {" 6:30", std::nullopt},
        {"99999999999:00", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto t = parseTimeOfDay(c.text);
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.text;
        if (t) {
            EXPECT_EQ(clockOf(*t), *c.expected) << c.text;
            EXPECT_EQ(*t, timeOfDay(c.expected->hour, c.expected->minute, c.expected->second)) << c.text;
        }
    }
}

// The stored form keeps two-digit hour and minute and drops seconds.
TEST(TimeOfDayTest, FormatsHourAndMinute) {
    EXPECT_EQ(formatHourMinute(timeOfDay(6, 5)), "06:05");
    EXPECT_EQ(formatHourMinute(timeOfDay(6, 0, 30, 250)), "06:00");
    EXPECT_EQ(formatHourMinute(timeOfDay(23, 59, 59)), "23:59");
    EXPECT_THROW(timeOfDay(24, 0), ArgumentError);
    EXPECT_THROW(timeOfDay(0, 0, 0, 1000), ArgumentError);
}

// Comparison goes field by field down to the microsecond and ignores the date, so a moment on
// any day compares with a time on the reference day; a process zone change must not shift a
// stored time of day.
TEST(TimeOfDayTest, ComparesClockFieldsOnly) {
    const DateTime start = timeOfDay(6, 0);
    EXPECT_EQ(compareTimeOfDay(start, defaultDayStartTime()), 0);
    EXPECT_LT(compareTimeOfDay(DateTime::utc(2030, 7, 1, 5, 59, 59, 999, 999), start), 0);
    EXPECT_EQ(compareTimeOfDay(DateTime::utc(2030, 7, 1, 6, 0, 0), start), 0);
    EXPECT_GT(compareTimeOfDay(DateTime::utc(1999, 1, 1, 6, 0, 0, 0, 1), start), 0);
    EXPECT_GT(compareTimeOfDay(DateTime::utc(1999, 1, 1, 6, 0, 0, 1, 0), timeOfDay(6, 0, 0, 0, 999)), 0);
    EXPECT_TRUE(isTimeOfDayAfter(CivilDateTime{{2026, 3, 1}, 6, 0, 1, 0}, start));
    EXPECT_FALSE(isTimeOfDayAfter(CivilDateTime{{2026, 3, 1}, 6, 0, 0, 0}, start));

    test::setTimeZone("Asia/Tokyo");
    EXPECT_EQ(clockOf(defaultDayStartTime()), (ClockFields{6, 0, 0, 0}));
    EXPECT_EQ(clockOf(*parseTimeOfDay("07:30")), (ClockFields{7, 30, 0, 0}));
    test::setTimeZone("UTC");
}
