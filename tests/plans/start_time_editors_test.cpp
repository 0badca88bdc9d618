// The start time editors' states without a display: the at value's checks, the word sheet's
// word list and its defaults, the refusal of an offset over 24 hours and of a blank tag with
// the message shown only after Confirm, and copies that change only their own fields.
#include <gtest/gtest.h>

#include "plans/start_time_editors.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

AtSpec wordSpec(std::string word, std::int64_t hours, int minutes, bool plus = true) {
    AtSpec s;
    s.form = AtForm::wordOffset;
    s.word = std::move(word);
    s.offsetHours = hours;
    s.offsetMinutes = minutes;
    s.plus = plus;
    return s;
}

AtSpec orderSpec(std::string tag, AtOrder order = AtOrder::after) {
    AtSpec s;
    s.form = AtForm::order;
    s.order = order;
    s.orderTag = std::move(tag);
    return s;
}

}  // namespace

// Catches exactly 24 hours refused or 24 h 1 min accepted, the sign counted, a blank tag
// accepted, an overflowing hour count wrapping into the valid range, and a clock refused.
TEST(StartTimeEditorsTest, Checks) {
    struct Case {
        AtSpec spec;
        std::vector<std::string> errors;
    };
    const std::vector<std::string> offset{"at offset cannot exceed 24h"};
    const std::vector<std::string> tag{"at requires a tag after \"after\" / \"before\""};
    const Case cases[] = {
        {wordSpec("sunset", 24, 0), {}},
        {wordSpec("sunset", 24, 1), offset},
        {wordSpec("sunset", 24, 1, false), offset},
        {wordSpec("sunset", 23, 59), {}},
        {wordSpec("sunset", 0x7fffffffffffffffLL, 0), offset},
        {orderSpec("   "), tag},
        {orderSpec(""), tag},
        {orderSpec(" standup "), {}},
        {AtSpec{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.spec.errors(), c.errors) << c.spec.word << c.spec.orderTag;
}

// Catches a blank word not defaulted to "dawn", a custom word dropped from the wheel or moved
// behind the nine, and a known word listed twice.
TEST(StartTimeEditorsTest, WordListAndDefaults) {
    const auto& nine = timeWords();
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine.front(), "dawn");
    EXPECT_EQ(nine.back(), "once");

    TimeWordSheetState blank(wordSpec("  ", 1, 30));
    EXPECT_EQ(blank.copy().word, "dawn");
    EXPECT_EQ(blank.words(), nine);
    EXPECT_EQ(blank.wordIndex(), 0u);
    auto confirmed = blank.confirm();
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->word, "dawn");
    EXPECT_EQ(confirmed->offsetHours, 1);
    EXPECT_EQ(confirmed->offsetMinutes, 30);

    TimeWordSheetState custom(wordSpec("noon_bell", 0, 0));
    ASSERT_EQ(custom.words().size(), 10u);
    EXPECT_EQ(custom.words().front(), "noon_bell");
    EXPECT_EQ(custom.wordIndex(), 0u);

    TimeWordSheetState known(wordSpec(" sunset ", 0, 0, false));
    EXPECT_EQ(known.words(), nine);
    EXPECT_EQ(known.wordIndex(), 2u);
    EXPECT_FALSE(known.copy().plus);
}

// Catches a sheet that closes on 24 h 1 min, shows its message before Confirm or keeps it after
// the value is mended, and wheels that touch the form, precision or order fields.
TEST(StartTimeEditorsTest, WordSheetRefusesOverADay) {
    AppLocalizations::setCurrent(Language::en);
    AtSpec start = wordSpec("sunset", 24, 0);
    start.precision = AtPrecision::approx;
    start.orderTag = "kept";
    TimeWordSheetState s(start);
    s.selectMinutes(1);
    EXPECT_EQ(s.headerMessage(), std::nullopt);
    EXPECT_EQ(s.confirm(), std::nullopt);
    EXPECT_EQ(s.headerMessage(), "Cannot exceed 24h");
    s.selectMinutes(0);
    EXPECT_EQ(s.headerMessage(), std::nullopt);
    s.selectWord(3);
    s.selectPlus(false);
    s.selectHours(25);  // beyond the wheel: held at its end
    s.selectWord(42);
    const auto result = s.confirm();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->word, "dusk");
    EXPECT_FALSE(result->plus);
    EXPECT_EQ(result->offsetHours, 24);
    EXPECT_EQ(result->offsetMinutes, 0);
    EXPECT_EQ(result->form, AtForm::wordOffset);
    EXPECT_EQ(result->precision, AtPrecision::approx);
    EXPECT_EQ(result->orderTag, "kept");
}

// Catches a blank tag accepted, a tag trimmed on the way out, and the message shown before a
// Confirm.
TEST(StartTimeEditorsTest, TagOrderRefusesABlankTag) {
    AppLocalizations::setCurrent(Language::en);
    TagOrderDialogState s(orderSpec("   "));
    EXPECT_EQ(s.message(), std::nullopt);
    EXPECT_EQ(s.confirm(), std::nullopt);
    EXPECT_EQ(s.message(), "Tag cannot be empty");
    s.setTag(" standup ");
    s.selectOrder(AtOrder::before);
    EXPECT_EQ(s.message(), std::nullopt);
    const auto result = s.confirm();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->orderTag, " standup ");
    EXPECT_EQ(result->order, AtOrder::before);
    EXPECT_EQ(result->form, AtForm::order);
}
