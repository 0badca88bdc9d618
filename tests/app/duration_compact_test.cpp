// The compact duration text: which parts show and which are dropped, the sign, and parts below a
// second.
#include <gtest/gtest.h>

#include <limits>

#include "model/duration_compact.hpp"

using namespace ksv;
using namespace std::chrono_literals;

// Catches a wrong unit ("m" for "min"), seconds shown beside whole hours, a sign decided before
// rounding to milliseconds, or a leading zero.
TEST(DurationCompactTest, WritesTheShortForm) {
    struct Case {
        Duration duration;
        const char* expected;
    };
    const Case cases[] = {
        {0s, "0s"},
        {45s, "45s"},
        {30min, "30min"},
        {90s, "1m30s"},
        {2h, "2h"},
        {2h + 30s, "2h"},
        {1h + 30min, "1h30m"},
        {1h + 30min + 5s, "1h30m5s"},
        {-5min, "-5min"},
        {999ms, "0s"},
        {-999ms, "-0s"},
        {-500us, "0s"},
        {-(1h + 1min + 1s), "-1h1m1s"},
        {100h + 5min, "100h5m"},
        {59min + 59s + 999ms, "59m59s"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDurationCompact(c.duration), c.expected) << c.expected;
}

// Catches an overflow when the magnitude of the most negative duration is taken.
TEST(DurationCompactTest, ExtremesDoNotOverflow) {
    EXPECT_EQ(formatDurationCompact(Duration(std::numeric_limits<Duration::rep>::min())), "-2562047788h");
    EXPECT_EQ(formatDurationCompact(Duration(std::numeric_limits<Duration::rep>::max())), "2562047788h");
}
