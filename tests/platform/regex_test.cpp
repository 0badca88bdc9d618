// The GLib regex wrapper: anchors that mean the end of the text, ASCII-only case folding,
// named and unmatched groups, and subjects GLib must not be handed.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/regex.hpp"

using namespace ksv;

// `$` matching before a final line break would let "5m\n" pass a whole-text check.
TEST(RegexTest, DollarMatchesOnlyAtTheEnd) {
    const Regex re("^[0-9]+m$");
    EXPECT_TRUE(re.matchesWhole("5m"));
    EXPECT_FALSE(re.matchesWhole("5m\n"));
    EXPECT_FALSE(re.search("5m\n").has_value());
}

// GLib folds case and classes by Unicode: the long s and the Kelvin sign would pass for "s" and
// "k", and Arabic-Indic digits for [0-9]-meant-as-\d, unless the wrapper keeps to ASCII.
TEST(RegexTest, AsciiCaselessFoldsOnlyAsciiLetters) {
    const Regex re("^([0-9]+)(s|k)$", Regex::Options{.asciiCaseless = true});
    EXPECT_TRUE(re.matchesWhole("5s"));
    EXPECT_TRUE(re.matchesWhole("5S"));
    EXPECT_TRUE(re.matchesWhole("5K"));
    EXPECT_FALSE(re.matchesWhole("5\u017f"));  // long s
    EXPECT_FALSE(re.matchesWhole("5\u212a"));  // Kelvin sign
    EXPECT_FALSE(re.matchesWhole("\u0663s"));  // Arabic-Indic three
    // The groups come from the caller's text, not from the lowered copy.
    EXPECT_EQ(re.matchWhole("12S")->group(2), "S");
}

// Named groups resolve to their spans; a group that took no part is none, not an empty text.
TEST(RegexTest, Groups) {
    const Regex re("^(?<sign>[+-])?(?<digits>[0-9]+)(x)?$");
    const auto m = re.matchWhole("-42");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group("sign"), "-");
    EXPECT_EQ(m->group("digits"), "42");
    EXPECT_FALSE(m->group(3).has_value());
    EXPECT_FALSE(m->group("nosuch").has_value());
    EXPECT_EQ(re.groupNumber("digits"), 2);
    EXPECT_EQ(re.groupNumber("nosuch"), -1);
    EXPECT_FALSE(re.matchWhole("42")->group("sign").has_value());
}

// A search that finds a part must not count as a whole match, and UTF-8 text is matched by
// characters.
TEST(RegexTest, SearchAndWholeMatch) {
    const Regex re("PT([0-9]+)H");
    EXPECT_EQ(re.search("xPT5Hy")->group(1), "5");
    EXPECT_FALSE(re.matchesWhole("xPT5Hy"));
    const Regex lunar("^农历(.)$");
    EXPECT_EQ(lunar.matchWhole("农历闰")->group(1), "闰");
}

// Broken UTF-8 or an embedded NUL handed to PCRE2 without its checks is undefined; such
// subjects match nothing. A pattern that does not compile is an ArgumentError with GLib's reason.
TEST(RegexTest, BadSubjectsAndPatterns) {
    const Regex any(".*");
    EXPECT_FALSE(any.search(std::string_view("a\xff", 2)).has_value());
    EXPECT_FALSE(any.search(std::string_view("a\0b", 3)).has_value());
    EXPECT_TRUE(any.matchesWhole(""));
    try {
        Regex bad("(unclosed");
        FAIL() << "compiled";
    } catch (const ArgumentError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Invalid regular expression: ")) << e.what();
    }
}
