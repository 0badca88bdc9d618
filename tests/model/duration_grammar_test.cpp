// The duration texts of plans: unit and colon forms, signs, what is no duration, and the
// "Invalid double" failure of a broken number.
#include <gtest/gtest.h>

#include "model/duration_grammar.hpp"
#include "platform/errors.hpp"

using namespace ksv;

// Each form must add its parts with the right unit; a bare number, blanks or a stray letter
// must not read as a duration; sums beyond 64 bits are reals rather than wrapped integers.
TEST(DurationGrammarTest, Forms) {
    const auto none = std::optional<double>();
    struct Case {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1h 30m", 5400},
        {"1.5h", 5400},
        {"2w1d", 1296000},
        {"1:30", 90},
        {"1:02:03", 3723},
        {"2:00:00:01", 172801},
        {":45", 45},
        {"-90s", -90},
        {"+90s", 90},
        {"| 90s", 90},
        {" - 1h ", -3600},
        {"3 days, 4 hours", 273600},
        {"1 hour / 2 mins", 3720},
        {"2 Weeks 1 DAY", 1296000},
        {"1wk 1dy 1hr 1min 1sec", 694861},
        {"10 minutes 5 seconds", 605},
        {"1.5m 30s", 120},      // integer seconds added to real minutes
        {"1m 1.5s", 61.5},      // a fraction in the seconds makes every part real
        {"1:00:00.5", 3600.5},  // colon forms take a fraction in the seconds
        {"1w 1:00:00", 608400},
        {"0s", 0},
        {"90", none},
        {"", none},
        {"   ", none},
        {"-", none},
        {"1h 30", none},
        {"30m 1h", none},  // units in the wrong order
        {"5x", none},
        {"1:2:3:4:5", none},
        {"5m\n", none},
        {"5m\nx", none},
        {"99999999999999999999w", 99999999999999999999.0 * 604800},
        {"9999999999999999w", 9999999999999999.0 * 604800},  // fits 64 bits, its seconds do not
    };
    for (const auto& c : cases) EXPECT_EQ(parseDurationSeconds(c.text), c.seconds) << "\"" << c.text << "\"";
}

// Units are English letters in any ASCII case only: a long s or a full-width digit is no unit.
TEST(DurationGrammarTest, OnlyAsciiUnitsAndDigits) {
    EXPECT_FALSE(parseDurationSeconds("5\u017f"));
    EXPECT_FALSE(parseDurationSeconds("\uff15m"));
    EXPECT_FALSE(parseDurationSeconds("\u0663:00"));
}

// A unit value with two points is a FormatError "Invalid double", not none and not a guess.
TEST(DurationGrammarTest, BrokenNumberFails) {
    for (const char* text : {"1..5m", "1.2.3h", ".m", "1h 1.2.3s"}) {
        try {
            parseDurationSeconds(text);
            ADD_FAILURE() << text << " did not fail";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "Invalid double") << text;
        }
    }
}
