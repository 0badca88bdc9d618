// The task date-time: day bounds against the C library's reading of the system tz database,
// instants of dates and times in a zone and on the device, wall readings that never pass
// through the machine's zone, and the stored date and time texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "model/task_date_time.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;

namespace {

// The first second whose local date (glibc, TZ=zone) is on or after `day`: an independent
// reading of the zone file.
std::int64_t referenceDayStartMs(const std::string& zone, const CivilDate& day) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    test::setTimeZone(zone);
    const auto onOrAfter = [&](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday} >= day;
    };
    std::time_t lo = static_cast<std::time_t>(day.toDays() * 86400 - 2 * 86400);
    std::time_t hi = static_cast<std::time_t>(day.toDays() * 86400 + 2 * 86400);
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        (onOrAfter(mid) ? hi : lo) = mid;
    }
    test::setTimeZone(saved);
    return static_cast<std::int64_t>(hi) * 1000;
}

}  // namespace

// Day bounds that stop at 23:59:59, lose the extra hour of a 25-hour day, or start a day whose
// midnight is skipped before it exists.
TEST(TaskDateTimeTest, DayBoundsAreMidnightToNextMidnightOfTheZoneDatabase) {
    struct Case {
        const char* zone;
        CivilDate day;
        std::int64_t hours;  // 0: not a whole number
    };
    const Case cases[] = {
        {"Europe/Berlin", {2025, 3, 30}, 23},   {"Europe/Berlin", {2025, 10, 26}, 25},
        {"Asia/Shanghai", {2025, 3, 30}, 24},   {"America/Santiago", {2024, 9, 8}, 23},
        {"America/Havana", {2025, 3, 9}, 23},   {"Australia/Lord_Howe", {2025, 4, 6}, 0}  // 24.5 hours,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + formatDate(c.day));
        const DayBoundsMs b = TaskDateTime::of(c.day, std::nullopt, std::string(c.zone)).dayBounds();
        EXPECT_EQ(b.startMs, referenceDayStartMs(c.zone, c.day));
        EXPECT_EQ(b.endMs, referenceDayStartMs(c.zone, c.day.nextDay()));
        if (c.hours > 0) {
            EXPECT_EQ(b.endMs - b.startMs, c.hours * 3'600'000);
        }
    }
    const TaskDateTime berlin = TaskDateTime::of(CivilDate{2025, 3, 30}, std::nullopt, std::string("Europe/Berlin"));
    EXPECT_EQ(berlin.thisDayStartTs(), test::utcMs(2025, 3, 29, 23));
    EXPECT_EQ(berlin.thisDayEndTs(), test::utcMs(2025, 3, 30, 22));
    // The last half second of the day is in it, not in the next.
    EXPECT_TRUE(berlin.dayBounds().contains(test::utcMs(2025, 3, 30, 21, 59, 59) + 500));
    EXPECT_FALSE(berlin.dayBounds().contains(test::utcMs(2025, 3, 30, 22)));
}

// Bounds of a floating value taken in UTC or from a cached zone instead of the process's zone,
// or an empty zone name sent to the zone database.
TEST(TaskDateTimeTest, WithoutZoneTheBoundsFollowTheLocalZone) {
    test::setTimeZone("Asia/Shanghai");
    for (std::optional<std::string> zone : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const TaskDateTime t = TaskDateTime::of(CivilDate{2025, 3, 30}, std::nullopt, zone);
        EXPECT_EQ(t.thisDayStartTs(), test::utcMs(2025, 3, 29, 16));
        EXPECT_EQ(t.thisDayEndTs(), test::utcMs(2025, 3, 30, 16));
    }
    test::setTimeZone("UTC");
}

// Instants of a zoned time converted through the machine's zone, skipped or repeated wall times
// resolved the wrong way, or a zoned value without time given a midnight instant.
TEST(TaskDateTimeTest, StartAtUtcOfDateTimeAndZone) {
    test::setTimeZone("Asia/Shanghai");
    struct Case {
        std::optional<CivilDate> date;
        std::optional<DateTime> time;
        std::optional<std::string> zone;
        std::optional<std::int64_t> expected;
    };
    const std::string berlin = "Europe/Berlin";
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, wallDateTime({{0, 1, 1}, 9, 0, 0, 0}), berlin, std::nullopt},
        {CivilDate{2025, 3, 30}, std::nullopt, berlin, std::nullopt},
        {CivilDate{2025, 3, 30}, std::nullopt, std::nullopt, test::utcMs(2025, 3, 29, 16)},
        {CivilDate{2025, 3, 30}, wallDateTime({{0, 1, 1}, 9, 30, 0, 0}), std::nullopt, test::utcMs(2025, 3, 30, 1, 30)},
        {CivilDate{2025, 3, 30}, wallDateTime({{0, 1, 1}, 9, 30, 0, 0}), berlin, test::utcMs(2025, 3, 30, 7, 30)},
        // Skipped: the offset before the change; repeated: the first occurrence.
        {CivilDate{2025, 3, 30}, wallDateTime({{0, 1, 1}, 2, 30, 0, 0}), berlin, test::utcMs(2025, 3, 30, 1, 30)},
        {CivilDate{2025, 10, 26}, wallDateTime({{0, 1, 1}, 2, 30, 0, 0}), berlin, test::utcMs(2025, 10, 26, 0, 30)},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskDateTime::of(c.date, c.time, c.zone).startAtUtc(), c.expected);
    test::setTimeZone("UTC");
}

// Fields of an instant read in the machine's zone instead of the value's own, or wall readings
// shifted by the machine's DST gap.
TEST(TaskDateTimeTest, FromEpochMsReadsTheInstantInItsOwnZone) {
    test::setTimeZone("Europe/Berlin");
    const TaskDateTime t = TaskDateTime::fromEpochMs(test::utcMs(2025, 3, 29, 18, 30), std::string("Asia/Shanghai"));
    EXPECT_EQ(t.date(), (CivilDate{2025, 3, 30}));
    EXPECT_EQ(t.hour, 2);
    EXPECT_EQ(t.minute, 30);
    // 02:30 does not exist in Berlin that night; the wall reading keeps it.
    ASSERT_TRUE(t.localDateTime());
    EXPECT_EQ(t.localDateTime()->hour(), 2);
    EXPECT_EQ(wallIso8601(*t.localDateTime()), "2025-03-30T02:30:00.000");
    EXPECT_EQ(*t.dateOrNone(), wallDate({2025, 3, 30}));
    EXPECT_EQ(parseWallIso8601("2025-03-30T02:30:00.000").hour(), 2);
    EXPECT_EQ(parseWallIso8601("2025-03-30"), wallDate({2025, 3, 30}));
    EXPECT_EQ(parseWallIso8601("2025-03-30T02:30:00.000Z").hour(), 2);
    EXPECT_THROW(TaskDateTime::fromEpochMs(8'640'000'000'000'001, std::nullopt), ArgumentError);
    EXPECT_THROW(TaskDateTime::fromEpochMs(0, std::string("Mars/Olympus")), ArgumentError);
    test::setTimeZone("UTC");
}

// Missing parts not reported, the placeholder date taken for a real one, or a missing date
// accepted by the bounds.
TEST(TaskDateTimeTest, MissingPartsAndTheirErrors) {
    const TaskDateTime none = TaskDateTime::of(std::optional<CivilDate>(), std::nullopt, std::nullopt);
    EXPECT_EQ(none.year, 0);
    EXPECT_FALSE(none.hasDate || none.hasTime);
    EXPECT_EQ(none.dateOrNone(), std::nullopt);
    EXPECT_EQ(none.localDateTime(), std::nullopt);
    try {
        (void)none.thisDayStartTs();
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "thisDayStartTs requires date");
    }
    try {
        (void)none.thisDayEndTs();
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "thisDayEndTs requires date");
    }
    const TaskDateTime placeholder = TaskDateTime::parse(std::string("0-01-01"), std::string("07:05"), std::nullopt);
    EXPECT_TRUE(placeholder.hasDate);
    EXPECT_EQ(placeholder.dateOrNone(), std::nullopt);
    EXPECT_EQ(wallIso8601(*placeholder.localDateTime()), "0000-01-01T07:05:00.000");
}

// Stored texts written without padding, or malformed texts read as dates.
TEST(TaskDateTimeTest, StoredDateAndTimeTexts) {
    EXPECT_EQ(formatTimeOfDay(wallDateTime({{0, 1, 1}, 9, 5, 3, 0})), "09:05:03");
    EXPECT_EQ(formatTimeOfDay(wallDateTime({{0, 1, 1}, 23, 0, 0, 0})), "23:00:00");
    EXPECT_EQ(formatDate(CivilDate{2026, 3, 1}), "2026-03-01");
    const std::pair<const char*, std::optional<CivilDate>> texts[] = {
        {"2026-03-01", CivilDate{2026, 3, 1}}, {"2024-2-29", CivilDate{2024, 2, 29}}, {"2025-02-29", std::nullopt},
        {"2026-03", std::nullopt},             {"2026-03-01-1", std::nullopt},       {"x-03-01", std::nullopt},
        {"+2026-03-01", std::nullopt},         {"", std::nullopt},                   {"2026-13-01", std::nullopt},
    };
    for (const auto& [text, expected] : texts) EXPECT_EQ(parseLocalDate(text), expected) << text;
    EXPECT_TRUE(isDateBefore(wallDate({2024, 12, 31}), wallDate({2025, 1, 1})));
    const DateTime morning = wallDateTime({{2025, 1, 1}, 1, 0, 0, 0});
    const DateTime evening = wallDateTime({{2025, 1, 1}, 23, 0, 0, 0});
    EXPECT_FALSE(isDateBefore(morning, evening));
    EXPECT_TRUE(isSameDay(morning, evening));
}
