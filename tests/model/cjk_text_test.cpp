// How lists of short texts are joined: the CJK ranges, the last-character and the 30 % tests, and
// the separators they choose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/cjk_text.hpp"

using namespace ksv;

// Each range's first and last code point is CJK and its outer neighbours are not (the gaps between
// the ranges included), so an off-by-one bound shows.
TEST(CjkText, CodePointRangesIncludeTheirBounds) {
    struct Case {
        char32_t c;
        bool cjk;
    };
    const Case cases[] = {
        {0x4E00, true},  {0x9FFF, true},  {0x4DFF, false}, {0xA000, false},  {0x3400, true},   {0x4DBF, true},
        {0x33FF, false}, {0x20000, true}, {0x2CEAF, true}, {0x1FFFF, false}, {0x2CEB0, false}, {0x3000, true},
        {0x303F, true},  {0x2FFF, false}, {0x3040, true},  {0x30FF, true},   {0x3100, false},  {0xAC00, true},
        {0xD7AF, true},  {0xABFF, false}, {0xD7B0, false}, {0xFF0C, false},  {U'a', false},    {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCjkCodePoint(c.c), c.cjk) << std::hex << static_cast<std::uint32_t>(c.c);
}

// The last code point decides, read whole (a 4-byte ideograph is one code point) and never from
// a damaged tail (a stray or truncated byte is no character).
TEST(CjkText, EndsWithCjkReadsTheLastCodePoint) {
    struct Case {
        std::string text;
        bool ends;
    };
    const Case cases[] = {
        {"", false},
        {"Trip", false},
        {"旅行准备", true},
        {"Trip 准备", true},
        {"准备 ", false},
        {"准备。", true},             // U+3002 ideographic full stop
        {"准备：", false},            // U+FF1A full-width colon is outside the ranges
        {"テスト", true},
        {"한국", true},
        {"\xF0\xA0\x80\x80", true},   // U+20000, four bytes
        {"准\xE5\x87", false},        // a truncated ideograph
        {"准\xAD", false},            // a stray continuation byte after an ideograph
        {"\xAD\xAD\xAD\xAD", false},  // nothing but continuation bytes
        {"\xF0\x84\xB8\x80", false},  // U+4E00 in an overlong four-byte form
    };
    for (const Case& c : cases) EXPECT_EQ(endsWithCjk(c.text), c.ends) << c.text;
}

// Digits are not counted, blanks are; more than 30 % (strictly) is needed; all texts count as
// one; a 4-byte ideograph is one code point and each bad byte one non-CJK code point.
TEST(CjkText, IsMostlyCjkCountsCodePointsOverAllTexts) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool mostly;
    };
    const std::vector<Case> cases = {
        {"2 of 5", {"ab 买菜"}, true},
        {"digits skipped, 1 of 6", {"Buy 菜 1234"}, false},
        {"exactly 0.3", {"abcdefg三个字"}, false},
        {"3 of 9", {"abcdef三个字"}, true},
        {"over several texts, 3 of 7", {"订机票", "book"}, true},
        {"over several texts, 1 of 9", {"订", "book", "pack"}, false},
        {"no texts", {}, false},
        {"only empty texts", {"", ""}, false},
        {"only digits", {"1234", "56"}, false},
        {"4-byte ideograph is one code point, 1 of 3", {"\xF0\xA0\x80\x80" "ab"}, true},
        {"two bad bytes, 1 of 3", {"中\xFF\xFF"}, true},
        {"three bad bytes, 1 of 4", {"中\xFF\xFF\xFF"}, false},
        {"truncated sequences, 1 of 4", {"中\xE4\xB8\xE4"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isMostlyCjk(c.texts), c.mostly) << c.name;
}

// The label's last character picks the colon, the items' share of CJK picks the comma; no items
// leave the label alone.
TEST(CjkText, FormatLabeledListPicksTheSeparators) {
    struct Case {
        std::string label;
        std::vector<std::string> items;
        std::string expected;
    };
    const Case cases[] = {
        {"旅行准备", {"订机票", "收拾行李"}, "旅行准备：订机票，收拾行李"},
        {"Trip", {"book", "pack"}, "Trip: book, pack"},
        {"Trip", {"订机票", "收拾行李"}, "Trip: 订机票，收拾行李"},
        {"准备", {"book", "pack"}, "准备：book, pack"},
        {"買い物", {"牛乳", "パン"}, "買い物：牛乳，パン"},
        {"Trip", {"book"}, "Trip: book"},
        {"Trip", {}, "Trip"},
        {"旅行准备", {}, "旅行准备"},
        {"", {"a", "b"}, ": a, b"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatLabeledList(c.label, c.items), c.expected) << c.expected;
}

TEST(CjkText, JoinItems) {
    EXPECT_EQ(joinItems(std::vector<std::string>{}), "");
    EXPECT_EQ(joinItems(std::vector<std::string>{"one"}), "one");
    EXPECT_EQ(joinItems(std::vector<std::string>{"订机票", "收拾行李", "ok"}), "订机票，收拾行李，ok");
    EXPECT_EQ(joinItems(std::vector<std::string>{"book", "pack", "买"}), "book, pack, 买");
}
