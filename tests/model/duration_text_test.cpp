// The duration text of record text forms, including long and negative durations.
#include <gtest/gtest.h>

#include <limits>

#include "model/duration_text.hpp"

using namespace ksv;

// Hours are not padded or wrapped at 24, the sign goes in front, and the most negative count
// (which has no positive twin) still prints.
TEST(DurationTextTest, Texts) {
    using namespace std::chrono;
    struct Case {
        Duration d;
        const char* text;
    } cases[] = {
        {hours(1) + minutes(30), "1:30:00.000000"},
        {Duration(0), "0:00:00.000000"},
        {microseconds(1), "0:00:00.000001"},
        {-milliseconds(1500), "-0:00:01.500000"},
        {hours(100) + seconds(5), "100:00:05.000000"},
        {Duration(std::numeric_limits<std::int64_t>::max()), "2562047788:00:54.775807"},
        {Duration(std::numeric_limits<std::int64_t>::min()), "-2562047788:00:54.775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(durationText(c.d), c.text);
}
