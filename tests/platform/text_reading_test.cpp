// The shared readers of numbers, blanks and ASCII words in user text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text_reading.hpp"

using namespace ksv;

// One integer grammar everywhere: a sign and ASCII digits; anything looser (blanks, hex, other
// scripts' digits) or too large for 64 bits is none, never a wrapped value.
TEST(TextReadingTest, ParseInteger) {
    const auto none = std::optional<std::int64_t>();
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", none},
        {"-9223372036854775809", none},
        {"99999999999999999999", none},
        {"", none},
        {"+", none},
        {"-", none},
        {" 5", none},
        {"5 ", none},
        {"0x10", none},
        {"1.0", none},
        {"1e3", none},
        {"\u0663", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

// Reals as unit values are written: digits with at most one point, read the same in every locale.
TEST(TextReadingTest, ParseDecimalReal) {
    EXPECT_EQ(parseDecimalReal("1.5"), 1.5);
    EXPECT_EQ(parseDecimalReal(".5"), 0.5);
    EXPECT_EQ(parseDecimalReal("2."), 2.0);
    EXPECT_EQ(parseDecimalReal("30"), 30.0);
    for (const char* bad : {"", ".", "1.2.3", "1..5", "-1", "1e5", " 1"}) EXPECT_FALSE(parseDecimalReal(bad)) << bad;
    EXPECT_TRUE(std::isinf(*parseDecimalReal(std::string(400, '9'))));
    EXPECT_EQ(parseDecimalReal("0." + std::string(400, '0') + "1"), 0.0);
}

// Input methods type no-break and ideographic spaces; they trim like ASCII blanks, while other
// characters, and bytes that are no valid UTF-8, stay.
TEST(TextReadingTest, Trimmed) {
    EXPECT_EQ(trimmed("  a b \t\n"), "a b");
    EXPECT_EQ(trimmed("\u3000about\u00a0"), "about");
    EXPECT_EQ(trimmed("\ufeffx\u2028"), "x");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed(""), "");
    EXPECT_EQ(trimmed("农历"), "农历");
    EXPECT_EQ(trimmed(std::string_view(" \xe3\x80", 3)), std::string_view("\xe3\x80", 2));
}

// Every separator makes a part, so callers can count parts ("7:30:" has three).
TEST(TextReadingTest, SplitAndCase) {
    EXPECT_EQ(splitAtAny("", ":"), (std::vector<std::string_view>{""}));
    EXPECT_EQ(splitAtAny("7:30:", ":"), (std::vector<std::string_view>{"7", "30", ""}));
    EXPECT_EQ(splitAtAny("sunrise+1h-5m", "+-"), (std::vector<std::string_view>{"sunrise", "1h", "5m"}));
    EXPECT_TRUE(startsWithIgnoringAsciiCase("ABOUT 7", "about "));
    EXPECT_FALSE(startsWithIgnoringAsciiCase("abo", "about"));
    EXPECT_EQ(asciiLower("ÄbC"), "Äbc");
}

// Damaged bytes (a stored row may hold anything) are read as U+FFFD, one byte at a time, and never
// as the character an overlong form spells; lowering them neither reads past the text nor fails.
TEST(TextReadingTest, MalformedUtf8) {
    struct Case {
        std::string_view text;
        std::size_t at;
        char32_t codePoint;
        std::size_t length;
    };
    const Case cases[] = {
        {"\xE4\xB8\xAD", 0, U'中', 3},
        {"\xF0\xA0\x80\x80", 0, 0x20000, 4},
        {"\xE4\xB8", 0, 0xFFFD, 1},          // truncated
        {"\xAD", 0, 0xFFFD, 1},               // stray continuation byte
        {"\xC0\xA0", 0, 0xFFFD, 1},          // overlong blank
        {"\xED\xA0\x80", 0, 0xFFFD, 1},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0xFFFD, 1},  // beyond U+10FFFF
        {"a\xE4x", 1, 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        const auto [cp, n] = decodeUtf8At(c.text, c.at);
        EXPECT_EQ(static_cast<std::uint32_t>(cp), static_cast<std::uint32_t>(c.codePoint)) << c.text;
        EXPECT_EQ(n, c.length) << c.text;
    }
    EXPECT_EQ(trimmed("\xC0\xA0x"), "\xC0\xA0x");
    EXPECT_EQ(utf8Lower("ÄB\xE4"), "äb\xEF\xBF\xBD");
    EXPECT_EQ(utf8Lower(std::string_view("AB\xF0", 2)), "ab");
    EXPECT_EQ(utf8Lower(std::string_view()), "");
}
