// Time expressions of plans resolved on dates: clock texts, "once", table words with offsets
// and date shifts, "about", order forms, in real zones across DST changes and in the local zone.
#include <gtest/gtest.h>

#include "model/time_expression.hpp"
#include "model/unset_date.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

const DayTable kTable = {{"dawn", "06:44"},
                         {"sunrise", "07:10"},
                         {"sunset", "18:08"},
                         {"sunset_exact", "18:08:45"},
                         {"tomorrow_sunrise", "07:10"},
                         {"yesterday_sunset", "18:08"},
                         {"broken", 1808},
                         {"late", "25:30"}};

std::string utcText(const std::optional<DateTime>& t) { return t ? t->toUtc().toIso8601() : "none"; }

CivilDateTime clock(std::int64_t y, int mo, int d, int h, int mi, int s = 0) { return CivilDateTime{{y, mo, d}, h, mi, s, 0}; }

class LocalZone : public ::testing::Test {
protected:
    void TearDown() override { test::setTimeZone("UTC"); }
};

}  // namespace

// The lenient reader carries values over (and keeps the carried day), the strict one refuses
// them; neither may accept blanks, wrap huge numbers or fail on them.
TEST(TimeExpressionTest, TimesOfDay) {
    const std::optional<CivilDateTime> none;
    struct Case {
        const char* text;
        std::optional<CivilDateTime> lenient;
        std::optional<CivilDateTime> strict;
    } cases[] = {
        {"07:30", clock(0, 1, 1, 7, 30), clock(0, 1, 1, 7, 30)},
        {"7:5:9", clock(0, 1, 1, 7, 5, 9), clock(0, 1, 1, 7, 5, 9)},
        {"7:5:x", clock(0, 1, 1, 7, 5), none},
        {"7:30:15:99", clock(0, 1, 1, 7, 30, 15), none},
        {"25:00", clock(0, 1, 2, 1, 0), none},
        {"7:75", clock(0, 1, 1, 8, 15), none},
        {"-1:00", clock(-1, 12, 31, 23, 0), none},
        {"23:59:59", clock(0, 1, 1, 23, 59, 59), clock(0, 1, 1, 23, 59, 59)},
        {"7", none, none},
        {"", none, none},
        {"a:30", none, none},
        {" 7:30", none, none},
        {"7:30 ", none, none},
        {"99999999999999999999:00", none, none},
        {"9223372036854775807:00", none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseTimeOfDayCarrying(c.text), c.lenient) << c.text;
        EXPECT_EQ(parseClockStrict(c.text), c.strict) << c.text;
    }
    EXPECT_FALSE(parseTimeOfDayCarrying(std::nullopt));
}

// Clock texts land on the given calendar day in the zone; a skipped wall time takes the offset
// before the change and a repeated one its first occurrence, so Berlin's DST days give the
// instants calendars show.
TEST(TimeExpressionTest, ClockTimesInZones) {
    struct Case {
        CivilDate date;
        const char* text;
        const char* zone;
        const char* utc;
    } cases[] = {
        {{2026, 3, 5}, "07:30", "Asia/Shanghai", "2026-03-04T23:30:00.000Z"},
        {{2026, 3, 29}, "02:30", "Europe/Berlin", "2026-03-29T01:30:00.000Z"},  // skipped: 03:30 summer time
        {{2026, 3, 29}, "03:30", "Europe/Berlin", "2026-03-29T01:30:00.000Z"},
        {{2026, 3, 29}, "01:59:59", "Europe/Berlin", "2026-03-29T00:59:59.000Z"},
        {{2026, 10, 25}, "02:30", "Europe/Berlin", "2026-10-25T00:30:00.000Z"},  // repeated: the first one
        {{2026, 10, 25}, "03:00", "Europe/Berlin", "2026-10-25T02:00:00.000Z"},
        {{2026, 3, 5}, "25:00", "Europe/Berlin", "2026-03-05T00:00:00.000Z"},  // the carried day is dropped
        {{2026, 3, 5}, "7:75", "UTC", "2026-03-05T08:15:00.000Z"},
    };
    for (const auto& c : cases) {
        const auto t = resolveClockOnDate(c.date, c.text, c.zone);
        EXPECT_EQ(utcText(t), c.utc) << c.text << " " << c.zone;
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->isUtc());
        EXPECT_EQ(resolveTimeExpr(c.date, c.text, nullptr, c.zone), t) << c.text;
    }
    EXPECT_FALSE(resolveClockOnDate({2026, 3, 5}, "soon", "Europe/Berlin"));
    try {
        resolveClockOnDate({2026, 3, 5}, "07:30", "Mars/Olympus");
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unknown time zone: Mars/Olympus");
    }
}

// Without a zone the result is a local date-time of the machine's zone, DST rules included.
TEST_F(LocalZone, ClockTimesWithoutZone) {
    test::setTimeZone("Europe/Berlin");
    const auto t = resolveTimeExpr({2026, 3, 29}, "02:30", nullptr, "");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isUtc());
    EXPECT_EQ(utcText(t), "2026-03-29T01:30:00.000Z");
    EXPECT_EQ(t->hour(), 3);
    const auto tokyo = resolveTimeExpr({2026, 3, 5}, "07:30", nullptr, "Asia/Tokyo");
    EXPECT_EQ(utcText(tokyo), "2026-03-04T22:30:00.000Z");
}

// "once" is the generation moment: the placeholder date without a zone, else the zone's
// current hour and minute on the given date (not the current date, and no seconds).
TEST(TimeExpressionTest, Once) {
    // 2026-06-01 10:45:30 UTC: 12:45 in Berlin, 18:45 in Shanghai.
    test::FakeClockScope clock(WallTime(std::chrono::seconds(1780310730)));
    EXPECT_EQ(resolveTimeExpr({2026, 3, 5}, "once", nullptr, ""), unsetDate());
    EXPECT_EQ(utcText(resolveTimeExpr({2026, 3, 5}, "once", nullptr, "Asia/Shanghai")), "2026-03-05T10:45:00.000Z");
    EXPECT_EQ(utcText(resolveTimeExpr({2026, 3, 5}, "once", &kTable, "Europe/Berlin")), "2026-03-05T11:45:00.000Z");
    EXPECT_FALSE(resolveTimeExpr({2026, 3, 5}, "Once", nullptr, "Europe/Berlin"));
    EXPECT_EQ(nowInTimezone("Europe/Berlin"), DateTime::utc(2026, 6, 1, 10, 45, 30));
    EXPECT_FALSE(nowInTimezone("").isUtc());
    EXPECT_THROW(nowInTimezone("Nowhere/City"), ArgumentError);
}

// Table words resolve to their time, shifted by whole seconds of the offset; a broken offset
// fails, malformed expressions are none, and an offset beyond any date is none, not a wrap.
TEST(TimeExpressionTest, TableWordsAndOffsets) {
    const CivilDate day{2026, 3, 5};
    struct Case {
        const char* expr;
        const char* utc;
    } cases[] = {
        {"sunset-30m", "2026-03-05T17:38:00.000Z"},
        {"sunset+1h30m", "2026-03-05T19:38:00.000Z"},
        {"sunset+0", "2026-03-05T18:08:00.000Z"},
        {"sunset + 30m", "2026-03-05T18:38:00.000Z"},
        {"sunset+1.5s", "2026-03-05T18:08:01.000Z"},
        {"sunset+soon", "2026-03-05T18:08:00.000Z"},  // an offset that does not read leaves the time
        {"sunset", "2026-03-05T18:08:00.000Z"},
        {"sunset_exact", "2026-03-05T18:08:45.000Z"},          // seconds kept without an offset
        {"sunset_exact+1m", "2026-03-05T18:09:00.000Z"},       // whole minutes with one
        {"tomorrow_sunrise+10m", "2026-03-06T07:20:00.000Z"},
        {"tomorrow_sunrise", "2026-03-05T07:10:00.000Z"},  // no shift without an offset
        {"yesterday_sunset-1h", "2026-03-04T17:08:00.000Z"},
        {"late+1m", "2026-03-05T01:31:00.000Z"},
        {"sunrise+1h-5m", "none"},
        {"+30m", "none"},
        {"sunset+", "none"},
        {"noon+1h", "none"},
        {"broken", "none"},
        {"broken+1h", "none"},
        {"sunset-99999999999w", "none"},
        {"sunset+99999999999999999999s", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(utcText(resolveTimeExpr(day, c.expr, &kTable, "UTC")), c.utc) << c.expr;
    EXPECT_FALSE(resolveTimeExpr(day, "sunset", nullptr, "UTC"));
    EXPECT_FALSE(resolveTimeExpr(day, std::nullopt, &kTable, "UTC"));
    EXPECT_THROW(resolveTimeExpr(day, "sunset+1.2.3h", &kTable, "UTC"), FormatError);
    EXPECT_THROW(resolveWordOffset("sunset+1.2.3h", day, kTable, "UTC"), FormatError);
}

// "tomorrow_" moves the calendar date: on Berlin's 25-hour autumn day, 24 hours after midnight
// is still the same date, yet the shifted word must fall on the next one. Offsets themselves
// are elapsed time, so two hours after 01:30 on the spring day is 04:30 summer time.
TEST(TimeExpressionTest, DateShiftsAcrossDstChanges) {
    struct Case {
        CivilDate date;
        const char* expr;
        const char* utc;
    } cases[] = {
        {{2026, 10, 25}, "tomorrow_sunrise+10m", "2026-10-26T06:20:00.000Z"},
        {{2026, 3, 29}, "tomorrow_sunrise+10m", "2026-03-30T05:20:00.000Z"},
        {{2026, 3, 30}, "yesterday_sunset-8m", "2026-03-29T16:00:00.000Z"},
        {{2026, 10, 26}, "yesterday_sunset+1m", "2026-10-25T17:09:00.000Z"},
        {{2026, 3, 29}, "tomorrow_sunrise-0s", "2026-03-30T05:10:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(utcText(resolveTimeExpr(c.date, c.expr, &kTable, "Europe/Berlin")), c.utc) << c.expr;
    const DayTable night = {{"night", "01:30"}};
    EXPECT_EQ(utcText(resolveTimeExpr({2026, 3, 29}, "night+2h", &night, "Europe/Berlin")), "2026-03-29T02:30:00.000Z");
}

// "about" takes any letter case and blanks around, and needs an expression after it.
TEST(TimeExpressionTest, About) {
    const CivilDate day{2026, 3, 5};
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"About 07:30", "2026-03-05T07:30:00.000Z"},
        {"  about   sunset-30m ", "2026-03-05T17:38:00.000Z"},
        {"ABOUT once", "2026-03-05T12:00:00.000Z"},
        {"about    ", "none"},
        {"about", "none"},
        {"around 07:30", "none"},
        {"07:30", "none"},
        {"about07:30", "none"},
    };
    test::FakeClockScope clock(WallTime(std::chrono::seconds(1780315200)));  // 2026-06-01 12:00 UTC
    for (const auto& c : cases) EXPECT_EQ(utcText(resolveAboutTime(day, c.text, &kTable, "UTC")), c.utc) << c.text;
    EXPECT_FALSE(resolveAboutTime(day, std::nullopt, &kTable, "UTC"));
}

// Order forms need the word, then a blank or "_"; the tag is trimmed and may be empty.
TEST(TimeExpressionTest, OrderForms) {
    const std::optional<AtOrderForm> none;
    struct Case {
        const char* text;
        std::optional<AtOrderForm> form;
    } cases[] = {
        {"after lunch", AtOrderForm{AtOrder::after, "lunch"}},
        {"After_lunch", AtOrderForm{AtOrder::after, "lunch"}},
        {"before  sleep", AtOrderForm{AtOrder::before, "sleep"}},
        {"  BEFORE_ nap ", AtOrderForm{AtOrder::before, "nap"}},
        {"after_", AtOrderForm{AtOrder::after, ""}},
        {"afterlunch", none},
        {"after", none},
        {"lunch after", none},
        {"", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAtOrder(c.text), c.form) << c.text;
    EXPECT_FALSE(parseAtOrder(std::nullopt));
}
