// The settings form's text checks and the package editor's date reader, as tables of typed
// texts and what each must give.
#include <gtest/gtest.h>

#include <optional>

#include "app/settings/settings_fields.hpp"

using namespace ksv;

TEST(SettingsFieldsTest, NonNegativeIntegers) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"0", 0}, {"366", 366}, {"+5", 5}, {"-0", 0}, {"-1", std::nullopt}, {"1.5", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {" 3", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseNonNegativeInt(text), expected) << text;
}

TEST(SettingsFieldsTest, MinFreeMinutesFromOneTo120) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"1", 1}, {"120", 120}, {"30", 30}, {"0", std::nullopt}, {"121", std::nullopt},
        {"-5", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseMinFreeMinutes(text), expected) << text;
}

// The error line under a coordinate: nothing for empty or in-range texts, "Invalid" otherwise.
TEST(SettingsFieldsTest, CoordinateErrors) {
    struct Case {
        std::string text;
        double limit;
        bool invalid;
    };
    const std::vector<Case> cases{{"", 90, false},     {"52.5", 90, false}, {"-90", 90, false}, {"90", 90, false},
                                  {"95", 90, true},    {"90.5", 90, true},  {"-90.01", 90, true}, {"abc", 90, true},
                                  {"180", 180, false}, {"-180", 180, false}, {"180.5", 180, true}, {"1-2", 180, true},
                                  {"+.5", 90, false},  {"1e2", 90, true}};
    for (const auto& c : cases) {
        auto error = coordinateFieldError(c.text, c.limit);
        EXPECT_EQ(error.has_value(), c.invalid) << c.text;
        if (error) {
            EXPECT_EQ(*error, "Invalid");
        }
    }
    EXPECT_EQ(parseCoordinateText("-13.25"), -13.25);
    EXPECT_EQ(parseCoordinateText("-"), std::nullopt);
}

// A coordinate shown in its field reads back to the same number (no exponent, no lost digits).
TEST(SettingsFieldsTest, CoordinateTextsReadBack) {
    for (double v : {0.0, 52.520008, -13.404954, 90.0, -180.0, 0.00001, 1.0 / 3})
        EXPECT_EQ(parseCoordinateText(coordinateText(v)), v) << coordinateText(v);
    EXPECT_EQ(coordinateText(52.5), "52.5");
}

// Texts that are no dates give none, never an error to the editor.
TEST(SettingsFieldsTest, DateTextsReadOrGiveNone) {
    auto day = tryParseDateText("2024-05-01");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->year(), 2024);
    EXPECT_EQ(day->month(), 5);
    EXPECT_EQ(day->day(), 1);
    auto moment = tryParseDateText("2024-05-01T09:30:00");
    ASSERT_TRUE(moment);
    EXPECT_EQ(moment->hour(), 9);
    for (const char* bad : {"", "next week", "2024-13-01", "2024-02-30", "99999999999-01-01"})
        EXPECT_EQ(tryParseDateText(bad), std::nullopt) << bad;
}

// A separator of blanks looked empty in its field: every blank must come out as a visible mark,
// and the other characters as they are.
TEST(SettingsFieldsTest, SeparatorsShowTheirBlanks) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {", ", ",\u2423"},
        {"  ", "\u2423\u2423"},
        {";\n", ";\u21B5"},
        {"\t-", "\u21E5-"},
        {"\xEF\xBC\x8C", "\xEF\xBC\x8C"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(visibleWhiteSpace(c.text), c.shown) << c.text;
}
