// Wall time <-> instant in named zones: the DST gap and overlap rules, calendar days, the
// closing rule that carries zones past their last stored transition, and the local zone from TZ.
#include <gtest/gtest.h>

#include "model/zone_time.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

CivilDateTime wall(std::int64_t y, int mo, int d, int h = 0, int mi = 0) { return CivilDateTime{{y, mo, d}, h, mi, 0, 0}; }

std::string isoUtc(const DateTime& t) { return t.toUtc().toIso8601(); }

// Restores the pinned TZ after a test that changes it.
class LocalZoneTest : public ::testing::Test {
protected:
    void TearDown() override { test::setTimeZone("UTC"); }
};

}  // namespace

// A gap must take the offset in force before it (not the transition instant date/tz's
// choose::earliest gives), an overlap its first occurrence; years past 2037 must keep DST.
TEST(ZoneTimeTest, WallTimeToInstant) {
    struct Case {
        const char* zone;
        CivilDateTime wall;
        const char* utc;
    } cases[] = {
        {"Europe/Berlin", wall(2023, 1, 15, 12), "2023-01-15T11:00:00.000Z"},
        {"Europe/Berlin", wall(2023, 7, 1, 12), "2023-07-01T10:00:00.000Z"},
        {"Europe/Berlin", wall(2023, 3, 26, 2, 30), "2023-03-26T01:30:00.000Z"},   // skipped
        {"Europe/Berlin", wall(2023, 10, 29, 2, 30), "2023-10-29T00:30:00.000Z"},  // twice
        {"America/New_York", wall(2023, 3, 12, 2, 30), "2023-03-12T07:30:00.000Z"},
        {"America/New_York", wall(2023, 11, 5, 1, 30), "2023-11-05T05:30:00.000Z"},
        {"Asia/Shanghai", wall(2023, 6, 1, 8), "2023-06-01T00:00:00.000Z"},
        // Past the zone files' stored transitions, from their closing rules.
        {"Europe/Berlin", wall(2040, 7, 1, 12), "2040-07-01T10:00:00.000Z"},
        {"Europe/Berlin", wall(2040, 3, 25, 2, 30), "2040-03-25T01:30:00.000Z"},
        {"America/New_York", wall(2040, 11, 4, 1, 30), "2040-11-04T05:30:00.000Z"},
        {"America/Nuuk", wall(2040, 7, 1, 12), "2040-07-01T13:00:00.000Z"},       // negative rule time
        {"America/Nuuk", wall(2040, 3, 24, 23, 30), "2040-03-25T01:30:00.000Z"},  // gap before midnight
        {"Asia/Jerusalem", wall(2040, 7, 1, 12), "2040-07-01T09:00:00.000Z"},     // rule time past 24 h
        {"Europe/Dublin", wall(2040, 1, 15, 12), "2040-01-15T12:00:00.000Z"},     // negative DST
        {"Europe/Dublin", wall(2040, 7, 1, 12), "2040-07-01T11:00:00.000Z"},
        {"America/Santiago", wall(2040, 9, 2, 0, 30), "2040-09-02T04:30:00.000Z"},
        {"Europe/Berlin", wall(100000, 7, 1, 12), "+100000-07-01T10:00:00.000Z"},
    };
    for (const auto& c : cases) {
        ZoneTime z = ZoneTime::named(c.zone);
        EXPECT_EQ(isoUtc(z.toInstant(c.wall)), c.utc) << c.zone << " " << c.wall.date.year << "-" << c.wall.date.month
                                                       << "-" << c.wall.date.day << " " << c.wall.hour;
    }
}

// A day is midnight to next midnight; a day whose midnight is skipped starts when the gap ends,
// and a repeated midnight starts the day at its first occurrence.
TEST(ZoneTimeTest, DayRanges) {
    struct Case {
        const char* zone;
        CivilDate day;
        const char* start;
        const char* end;
    } cases[] = {
        {"Europe/Berlin", {2023, 3, 26}, "2023-03-25T23:00:00.000Z", "2023-03-26T22:00:00.000Z"},    // 23 h
        {"Europe/Berlin", {2023, 10, 29}, "2023-10-28T22:00:00.000Z", "2023-10-29T23:00:00.000Z"},   // 25 h
        {"America/Havana", {2023, 3, 12}, "2023-03-12T05:00:00.000Z", "2023-03-13T04:00:00.000Z"},   // no midnight
        {"America/Havana", {2023, 11, 5}, "2023-11-05T04:00:00.000Z", "2023-11-06T05:00:00.000Z"},   // two midnights
        {"America/Santiago", {2022, 9, 11}, "2022-09-11T04:00:00.000Z", "2022-09-12T03:00:00.000Z"},
        {"America/Santiago", {2040, 9, 2}, "2040-09-02T04:00:00.000Z", "2040-09-03T03:00:00.000Z"},
        {"Asia/Shanghai", {2024, 2, 29}, "2024-02-28T16:00:00.000Z", "2024-02-29T16:00:00.000Z"},
    };
    for (const auto& c : cases) {
        ZoneTime z = ZoneTime::named(c.zone);
        DayRange r = z.dayRange(c.day);
        EXPECT_EQ(isoUtc(r.start), c.start) << c.zone << " " << c.day.month << "-" << c.day.day;
        EXPECT_EQ(isoUtc(r.end), c.end) << c.zone << " " << c.day.month << "-" << c.day.day;
        EXPECT_TRUE(r.contains(r.start));
        EXPECT_FALSE(r.contains(r.end));
        EXPECT_EQ(z.dateOf(r.start), c.day) << c.zone;
    }
}

// Both directions must agree around every switch: reading an instant's wall time back gives an
// instant with that same wall time (the first one, for a repeated hour).
TEST(ZoneTimeTest, DirectionsAgreeAcrossSwitches) {
    struct Span {
        const char* zone;
        CivilDate day;
    } spans[] = {{"Europe/Berlin", {2023, 3, 26}}, {"Europe/Berlin", {2023, 10, 29}}, {"America/Havana", {2023, 3, 12}},
                 {"America/Santiago", {2022, 9, 11}}, {"Europe/Dublin", {2040, 10, 28}}, {"America/Nuuk", {2040, 3, 24}}};
    for (const auto& s : spans) {
        ZoneTime z = ZoneTime::named(s.zone);
        const std::int64_t from = z.startOfDay(s.day.plusDays(-1)).microsecondsSinceEpoch();
        for (int step = 0; step < 4 * 24 * 3; ++step) {
            DateTime t = DateTime::fromEpochMicros(from + step * 15 * 60 * kMicrosPerSecond, true);
            CivilDateTime c = z.toCivil(t);
            DateTime back = z.toInstant(c);
            EXPECT_EQ(z.toCivil(back), c) << s.zone << " " << t.toIso8601();
            EXPECT_LE(back.microsecondsSinceEpoch(), t.microsecondsSinceEpoch()) << s.zone << " " << t.toIso8601();
        }
    }
}

// Offsets before the first stored transition (local mean time) and far beyond date/tz's year
// range must come out without failing.
TEST(ZoneTimeTest, ExtremeInstants) {
    ZoneTime berlin = ZoneTime::named("Europe/Berlin");
    EXPECT_EQ(berlin.offsetSecondsAt(DateTime::utc(1800, 1, 1)), 3208);
    EXPECT_EQ(berlin.offsetSecondsAt(DateTime::fromEpochMicros(-DateTime::kMaxMicros, true)), 3208);
    EXPECT_EQ(berlin.offsetSecondsAt(DateTime::fromEpochMicros(DateTime::kMaxMicros, true)), 7200);  // September
    EXPECT_EQ(berlin.toCivil(DateTime::fromEpochMicros(DateTime::kMaxMicros, true)).date, (CivilDate{275760, 9, 13}));
    EXPECT_THROW(berlin.toInstant(wall(300000, 1, 1)), ArgumentError);
    EXPECT_THROW(berlin.toInstant(wall(2023, 2, 29)), ArgumentError);
}

// Unknown names are refused with the name in the message, never silently read as UTC.
TEST(ZoneTimeTest, UnknownZone) {
    EXPECT_FALSE(ZoneTime::find("Mars/Olympus_Mons").has_value());
    try {
        ZoneTime::named("Mars/Olympus_Mons");
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unknown time zone: Mars/Olympus_Mons");
    }
    EXPECT_EQ(ZoneTime::named("US/Eastern").offsetSecondsAt(DateTime::utc(2023, 7, 1)), -4 * 3600);
}

// The local zone must follow TZ as the C library reads it, also when TZ changes while running.
TEST_F(LocalZoneTest, FollowsTz) {
    const DateTime summer = DateTime::utc(2023, 7, 1, 12);
    struct Case {
        const char* tz;
        std::int64_t offset;
    } cases[] = {
        {"Asia/Shanghai", 8 * 3600},
        {":Europe/Berlin", 2 * 3600},
        {"/usr/share/zoneinfo/America/New_York", -4 * 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2 * 3600},
        {"", 0},
        {"Nowhere/Zone", 0},
        {"UTC", 0},
    };
    for (const auto& c : cases) {
        test::setTimeZone(c.tz);
        EXPECT_EQ(ZoneTime::local().offsetSecondsAt(summer), c.offset) << "TZ=" << c.tz;
    }
}

// A day whose midnight lies inside a gap (not at its start) begins when the gap ends, not at
// midnight read with the old offset, which would be an hour into the day. Real zones skip
// midnight only at a gap's start, so a rule zone makes the two readings differ.
TEST_F(LocalZoneTest, MidnightInsideAGap) {
    test::setTimeZone("<-03>3<-01>1,M3.5.0/23,M10.5.0/1");  // 23:00 jumps to 01:00
    ZoneTime z = ZoneTime::local();
    DayRange day = z.dayRange({2023, 3, 27});
    EXPECT_EQ(isoUtc(day.start), "2023-03-27T02:00:00.000Z");
    EXPECT_EQ(z.toCivil(day.start), wall(2023, 3, 27, 1, 0));
    EXPECT_EQ(z.dayRange({2023, 3, 26}).end, day.start);
    EXPECT_EQ(isoUtc(z.toInstant(wall(2023, 3, 27, 0, 30))), "2023-03-27T03:30:00.000Z");
}
