// DateTime: the ISO text and its reader at the edges of years and fractions, the log text, the
// UTC flag in equality and hashing, local readings through the local zone, and range checks.
#include <gtest/gtest.h>

#include "model/date_time.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {
class DateTimeLocalTest : public ::testing::Test {
protected:
    void TearDown() override { test::setTimeZone("UTC"); }
};
}  // namespace

// Years must keep four digits (with "-" for negatives) and switch to a sign and six digits
// exactly beyond ±9999; microseconds add three digits only when not zero.
TEST(DateTimeTest, IsoAndLogTexts) {
    struct Case {
        DateTime t;
        const char* iso;
        const char* log;
    } cases[] = {
        {DateTime::utc(2024, 5, 6, 9, 30), "2024-05-06T09:30:00.000Z", "2024-05-06 09:30:00.000Z"},
        {DateTime::utc(2024, 5, 6).toLocal(), "2024-05-06T00:00:00.000", "2024-05-06 00:00:00.000"},  // TZ=UTC
        {DateTime::utc(0, 1, 1), "0000-01-01T00:00:00.000Z", "0000-01-01 00:00:00.000Z"},
        {DateTime::utc(-1, 12, 31, 23, 59, 59, 999), "-0001-12-31T23:59:59.999Z", "-0001-12-31 23:59:59.999Z"},
        {DateTime::utc(9999, 12, 31), "9999-12-31T00:00:00.000Z", "9999-12-31 00:00:00.000Z"},
        {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z", "10000-01-01 00:00:00.000Z"},
        {DateTime::utc(-9999, 1, 1), "-9999-01-01T00:00:00.000Z", "-9999-01-01 00:00:00.000Z"},
        {DateTime::utc(-10000, 1, 1), "-010000-01-01T00:00:00.000Z", "-10000-01-01 00:00:00.000Z"},
        {DateTime::utc(2024, 5, 6, 9, 30, 0, 12, 345), "2024-05-06T09:30:00.012345Z", "2024-05-06 09:30:00.012345Z"},
        {DateTime::utc(2024, 5, 6, 9, 30, 0, 0, 1), "2024-05-06T09:30:00.000001Z", "2024-05-06 09:30:00.000001Z"},
        {DateTime::fromEpochMicros(-1, true), "1969-12-31T23:59:59.999999Z", "1969-12-31 23:59:59.999999Z"},
        {DateTime::fromEpochMicros(DateTime::kMaxMicros, true), "+275760-09-13T00:00:00.000Z",
         "275760-09-13 00:00:00.000Z"},
        {DateTime::fromEpochMicros(-DateTime::kMaxMicros, true), "-271821-04-20T00:00:00.000Z",
         "-271821-04-20 00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.toIso8601(), c.iso);
        EXPECT_EQ(c.t.toString(), c.log);
        // The reader takes back everything the writer writes, flag included.
        EXPECT_EQ(DateTime::parse(c.iso), c.t) << c.iso;
    }
}

// The reader must accept the usual ISO variants, turn offsets into UTC values and refuse
// anything out of the calendar or the range with the format error.
TEST(DateTimeTest, Reader) {
    struct Good {
        const char* text;
        DateTime expected;
    } good[] = {
        {"2024-05-06", DateTime::utc(2024, 5, 6).toLocal()},
        {"2024-05-06T09:30", DateTime::utc(2024, 5, 6, 9, 30).toLocal()},
        {"2024-05-06 09:30:15", DateTime::utc(2024, 5, 6, 9, 30, 15).toLocal()},
        {"2024-05-06t09:30:15z", DateTime::utc(2024, 5, 6, 9, 30, 15)},
        {"2024-05-06T09:30:15.5Z", DateTime::utc(2024, 5, 6, 9, 30, 15, 500)},
        {"2024-05-06T09:30:15,25Z", DateTime::utc(2024, 5, 6, 9, 30, 15, 250)},
        {"2024-05-06T09:30:15.1234567Z", DateTime::utc(2024, 5, 6, 9, 30, 15, 123, 456)},
        {"2024-05-06T09:30:00+02:00", DateTime::utc(2024, 5, 6, 7, 30)},
        {"2024-05-06T09:30:00-0130", DateTime::utc(2024, 5, 6, 11, 0)},
        {"2024-05-06T09:30:00+05", DateTime::utc(2024, 5, 6, 4, 30)},
        {"2024-02-29T00:00:00Z", DateTime::utc(2024, 2, 29)},
        {"+275760-09-13T00:00:00Z", DateTime::fromEpochMicros(DateTime::kMaxMicros, true)},
    };
    for (const auto& g : good) EXPECT_EQ(DateTime::parse(g.text), g.expected) << g.text;

    const char* bad[] = {"",
                         "2024",
                         "2024-5-06",
                         "20240506",
                         "2024-05-06T",
                         "2024-05-06T9:30",
                         "2024-13-01",
                         "2023-02-29",
                         "2024-05-06T24:00:00",
                         "2024-05-06T23:60",
                         "2024-05-06T23:59:60",
                         "2024-05-06T09:30:00.",
                         "2024-05-06T09:30:00Zjunk",
                         "2024-05-06T09:30:00+24:00",
                         "+2024-05-06",
                         "12024-05-06",
                         "+275760-09-13T00:00:00.001Z",
                         "-999999-01-01",
                         " 2024-05-06"};
    for (const char* b : bad) {
        try {
            DateTime::parse(b);
            ADD_FAILURE() << "accepted " << b;
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid date format: ") + b);
        }
    }
    // A long text is quoted cut short, never whole.
    try {
        DateTime::parse(std::string(10000, '9'));
        ADD_FAILURE() << "accepted a long text";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid date format: " + std::string(64, '9') + "...");
    }
}

// The same instant in UTC and in local time are different values; equal values hash alike.
TEST(DateTimeTest, EqualityRespectsUtcFlag) {
    DateTime utc = DateTime::fromEpochMillis(1714987800000, true);
    DateTime local = utc.toLocal();
    EXPECT_NE(utc, local);
    EXPECT_TRUE(utc.isAtSameMomentAs(local));
    EXPECT_EQ(utc, DateTime::fromEpochMicros(1714987800000000, true));
    EXPECT_EQ(utc.hash(), DateTime::fromEpochMicros(1714987800000000, true).hash());
    EXPECT_NE(utc.hash(), local.hash());
    EXPECT_EQ(local.toUtc(), utc);
}

// Calendar fields overflow into the next unit the way a calendar does, and results beyond the
// range are errors, not wrapped values.
TEST(DateTimeTest, NormalisedFieldsAndRange) {
    EXPECT_EQ(DateTime::utc(2023, 13, 1), DateTime::utc(2024, 1, 1));
    EXPECT_EQ(DateTime::utc(2024, 3, 0), DateTime::utc(2024, 2, 29));
    EXPECT_EQ(DateTime::utc(2024, 1, 31, 24, 60), DateTime::utc(2024, 2, 1, 1, 0));
    EXPECT_EQ(DateTime::utc(2024, 0, 1), DateTime::utc(2023, 12, 1));
    EXPECT_EQ(DateTime::utc(2024, 1, 1, 0, 0, 0, -1), DateTime::fromEpochMillis(1704067199999, true));
    EXPECT_THROW(DateTime::utc(2024, 1, 2'000'000'000), ArgumentError);
    EXPECT_THROW(DateTime::utc(275760, 9, 13, 0, 0, 0, 0, 1), ArgumentError);
    EXPECT_THROW(DateTime::fromEpochMicros(DateTime::kMaxMicros + 1), ArgumentError);
    EXPECT_THROW(DateTime::fromEpochMillis(INT64_MAX), ArgumentError);
    EXPECT_THROW(DateTime::fromEpochMicros(DateTime::kMaxMicros, true).add(Duration(1)), ArgumentError);
    EXPECT_THROW(DateTime::fromEpochMicros(0).add(Duration(INT64_MIN)), ArgumentError);
    // Milliseconds of an instant before the epoch round towards the past.
    EXPECT_EQ(DateTime::fromEpochMicros(-1).millisecondsSinceEpoch(), -1);
}

// Local values read their fields in the local zone, and local fields map to instants with the
// DST rules (a skipped wall time takes the offset before the switch).
TEST_F(DateTimeLocalTest, LocalReadings) {
    test::setTimeZone("Europe/Berlin");
    DateTime summer = DateTime::local(2024, 7, 1, 12);
    EXPECT_EQ(summer.toUtc(), DateTime::utc(2024, 7, 1, 10));
    EXPECT_EQ(summer.hour(), 12);
    EXPECT_EQ(summer.toIso8601(), "2024-07-01T12:00:00.000");
    EXPECT_EQ(summer.toUtc().hour(), 10);
    EXPECT_EQ(DateTime::local(2024, 3, 31, 2, 30).toUtc(), DateTime::utc(2024, 3, 31, 1, 30));
    EXPECT_EQ(DateTime::local(2024, 3, 31, 2, 30).hour(), 3);
    EXPECT_EQ(DateTime::parse("2024-10-27T02:30:00"), DateTime::utc(2024, 10, 27, 0, 30).toLocal());
    EXPECT_EQ(DateTime::parse("2024-07-01T12:00:00.000"), summer);
    EXPECT_EQ(DateTime::local(2024, 7, 1, 12).weekday(), 1);  // a Monday

    test::setTimeZone("Asia/Shanghai");
    EXPECT_EQ(summer.hour(), 18);  // the same instant, read in the new local zone
    EXPECT_EQ(summer.toString(), "2024-07-01 18:00:00.000");
}

// now() reads the event loop's clock, so a fake clock moves it.
TEST(DateTimeTest, NowFollowsTheLoopClock) {
    test::FakeClockScope clock(WallTime(std::chrono::seconds(1767225600)));
    EXPECT_EQ(DateTime::now(), DateTime::utc(2026, 1, 1).toLocal());
    clock.clock().advance(std::chrono::hours(36));
    EXPECT_EQ(DateTime::now(), DateTime::utc(2026, 1, 2, 12).toLocal());
}
