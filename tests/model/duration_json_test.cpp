// Durations in plan JSON: every accepted input form, the cap and the values that read as none,
// and the clock text written back.
#include <gtest/gtest.h>

#include "model/duration_json.hpp"
#include "platform/errors.hpp"

using namespace ksv;
using namespace std::chrono;
using nlohmann::ordered_json;

// Each form must give its duration; texts are capped at 24 hours while integers are not; bad
// input, zero and negative texts, and numbers beyond 64 bits must be none rather than wrapped.
TEST(DurationJsonTest, Reading) {
    const auto none = std::optional<Duration>();
    struct Case {
        ordered_json value;
        std::optional<Duration> duration;
    } cases[] = {
        {1800, minutes(30)},
        {0, seconds(0)},
        {-60, seconds(-60)},
        {200000, seconds(200000)},
        {"0:30:00", minutes(30)},
        {"30m", minutes(30)},
        {"PT1H30M", minutes(90)},
        {"PT", seconds(0)},
        {"PT48H", hours(48)},
        {"xPT5M", none},  // does not start with "P"
        {"P1D", none},
        {"P5m", none},  // no "PT" in it, and no other form reads it
        {"0:30:00.5", minutes(30) + milliseconds(500)},
        {"0:00:01.1234567", seconds(1) + microseconds(123456)},
        {"0:00:00.0", seconds(0)},
        {"30:00:00", hours(24)},
        {"25:00:00.5", hours(24)},
        {"1.4s", seconds(1)},
        {"1.5s", seconds(2)},
        {"0.4s", none},
        {"0", none},
        {"0:00:00", none},
        {"-0:30:00", none},
        {"-30m", none},
        {"", none},
        {"soon", none},
        {1800.0, none},
        {true, none},
        {ordered_json::array({1800}), none},
        {nullptr, none},
        {"99999999999999999999w", none},
        {"PT99999999999999999999H", none},
        {"99999999999999999999:00:00.5", none},
        {ordered_json(std::numeric_limits<std::uint64_t>::max()), none},
        {ordered_json(std::numeric_limits<std::int64_t>::min()), none},
        {"9999999999w", hours(24)},
        {"9999999999:00:00.5", hours(24)},
    };
    for (const auto& c : cases) EXPECT_EQ(durationFromJson(c.value), c.duration) << c.value.dump();
    EXPECT_THROW(durationFromJson("1..5m"), FormatError);
}

// Hours are not padded or wrapped, minutes and seconds are, the sign leads, and what is below
// a second is dropped; reading the text back gives the duration within the reader's rules.
TEST(DurationJsonTest, ClockText) {
    struct Case {
        Duration d;
        const char* text;
        std::optional<Duration> readBack;
    } cases[] = {
        {minutes(30), "0:30:00", minutes(30)},
        {hours(25), "25:00:00", hours(24)},
        {hours(1) + minutes(2) + seconds(3) + milliseconds(999), "1:02:03", hours(1) + minutes(2) + seconds(3)},
        {seconds(0), "0:00:00", std::nullopt},
        {-minutes(90), "-1:30:00", std::nullopt},
        {Duration(std::numeric_limits<std::int64_t>::min()), "-2562047788:00:54", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto text = durationToClockText(c.d);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.text);
        EXPECT_EQ(durationFromJson(*text), c.readBack) << c.text;
    }
    EXPECT_FALSE(durationToClockText(std::nullopt));
}
