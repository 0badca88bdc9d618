// The plan editor's reading of an `at` text: every form, approximation, the rounded and capped
// offset, and the fallback that keeps the text as a word.
#include <gtest/gtest.h>

#include "engine/at_spec.hpp"
#include "platform/errors.hpp"

using namespace ksv;

namespace {

AtSpec wordOffset(std::string word, bool plus, std::int64_t hours, int minutes, AtPrecision p = AtPrecision::exact) {
    AtSpec s;
    s.form = AtForm::wordOffset;
    s.precision = p;
    s.word = std::move(word);
    s.plus = plus;
    s.offsetHours = hours;
    s.offsetMinutes = minutes;
    return s;
}

AtSpec clockAt(int h, int m, AtPrecision p = AtPrecision::exact) {
    AtSpec s;
    s.precision = p;
    s.clock = CivilDateTime{{0, 1, 1}, h, m, 0, 0};
    return s;
}

AtSpec order(AtOrder o, std::string tag) {
    AtSpec s;
    s.form = AtForm::order;
    s.order = o;
    s.orderTag = std::move(tag);
    return s;
}

}  // namespace

// Each text must land in its form with the right fields: order before clock before word, the
// offset rounded to whole minutes of at most a day, and anything else kept whole as a word.
TEST(AtSpecTest, Forms) {
    struct Case {
        const char* text;
        AtSpec spec;
    } cases[] = {
        {"about sunrise+1h", wordOffset("sunrise", true, 1, 0, AtPrecision::approx)},
        {"sunset-2d", wordOffset("sunset", false, 24, 0)},
        {"sunset - 90m", wordOffset("sunset", false, 1, 30)},
        {"dusk+29.5s", wordOffset("dusk", true, 0, 0)},
        {"dusk+59m59.5s", wordOffset("dusk", true, 1, 0)},  // rounds half away from zero, then whole minutes
        {"dusk+99999999999999999999w", wordOffset("dusk", true, 24, 0)},
        {"after lunch", order(AtOrder::after, "lunch")},
        {"About before_sleep", [] {
             AtSpec s = order(AtOrder::before, "sleep");
             s.precision = AtPrecision::approx;
             return s;
         }()},
        {"08:15", clockAt(8, 15)},
        {"About 7:30", clockAt(7, 30, AtPrecision::approx)},
        {"25:00", wordOffset("25:00", false, 0, 0)},
        {"about", wordOffset("about", false, 0, 0)},
        {"about ", wordOffset("about", false, 0, 0)},
        {"sunset", wordOffset("sunset", false, 0, 0)},
        {"sunrise+1h-5m", wordOffset("sunrise+1h-5m", false, 0, 0)},
        {"sunset+soon", wordOffset("sunset+soon", false, 0, 0)},
        {"", AtSpec{}},
        {"   ", AtSpec{}},
    };
    for (const auto& c : cases) EXPECT_EQ(AtSpec::parse(c.text), c.spec) << c.text;
    EXPECT_EQ(AtSpec::parse(std::nullopt), AtSpec{});
}

// Parsing must never fail: a broken offset number keeps the whole text as a word (with its
// precision), so the editor can show and re-edit what the user typed.
TEST(AtSpecTest, BrokenOffsetBecomesAWord) {
    EXPECT_EQ(AtSpec::parse("about sunset+1.2.3h"), wordOffset("sunset+1.2.3h", false, 0, 0, AtPrecision::approx));
    EXPECT_EQ(AtSpec::parse("dusk-1..5m"), wordOffset("dusk-1..5m", false, 0, 0));
}

// The text form is what the plan stores: a wrong pad, sign, unit or a missing "about " would
// store another start time than the one the row shows. Each text must also read back into a
// value that writes the same text again.
TEST(AtSpecTest, TextFormAndRoundTrip) {
    AtSpec approxOrder = order(AtOrder::before, "  sleep ");
    approxOrder.precision = AtPrecision::approx;
    AtSpec blankWord = wordOffset("   ", true, 1, 0);
    AtSpec emptyClock;
    emptyClock.precision = AtPrecision::approx;
    struct Case {
        AtSpec spec;
        std::optional<std::string> text;
    } cases[] = {
        {clockAt(7, 30), "07:30:00"},
        {clockAt(7, 30, AtPrecision::approx), "about 07:30:00"},
        {wordOffset("sunset", false, 0, 30), "sunset - 30min"},
        {wordOffset("sunrise", true, 1, 0), "sunrise + 1h"},
        {wordOffset(" dawn ", true, 1, 15), "dawn + 1h15min"},
        {wordOffset("sunrise", false, 0, 45), "sunrise - 45min"},
        {wordOffset("sunset", true, 0, 0, AtPrecision::approx), "about sunset"},
        {wordOffset("sunset", true, 1, 0, AtPrecision::approx), "about sunset + 1h"},
        {order(AtOrder::after, "standup"), "after standup"},
        {approxOrder, "before sleep"},  // an order is never approximate in text
        {order(AtOrder::after, "   "), std::nullopt},
        {blankWord, std::nullopt},
        {emptyClock, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.spec.toText(), c.text) << (c.text ? *c.text : "none");
        if (!c.text) continue;
        EXPECT_EQ(AtSpec::parse(*c.text).toText(), c.text) << *c.text;
    }
}

// Texts a user types into the text dialog: each must come out as the normalised text the row
// reports (a short clock padded, a shorthand offset spelled out), and a text no form reads must
// come back unchanged rather than lost.
TEST(AtSpecTest, TypedTextsNormalise) {
    struct Case {
        const char* typed;
        std::optional<std::string> text;
    } cases[] = {
        {"7:5", "07:05:00"},
        {"about sunset + 1h", "about sunset + 1h"},
        {"sunset-30m", "sunset - 30min"},
        {"About 6:00", "about 06:00:00"},
        {"after_standup", "after standup"},
        {"sunset+1.2.3h", "sunset+1.2.3h"},
        {"25:00", "25:00"},
        {"", std::nullopt},
        {"after ", "after"},  // no tag: not an order, the word "after"
    };
    for (const auto& c : cases) EXPECT_EQ(AtSpec::parse(c.typed).toText(), c.text) << c.typed;
}

// The editors refuse exactly these: a blank tag, an offset past one day (24 h is allowed, the
// sign does not matter); a clock value is always fine.
TEST(AtSpecTest, Errors) {
    const std::vector<std::string> tagMessage{"at requires a tag after \"after\" / \"before\""};
    const std::vector<std::string> offsetMessage{"at offset cannot exceed 24h"};
    struct Case {
        AtSpec spec;
        std::vector<std::string> errors;
    } cases[] = {
        {order(AtOrder::after, ""), tagMessage},
        {order(AtOrder::before, " \t "), tagMessage},
        {order(AtOrder::before, "x"), {}},
        {wordOffset("sunset", true, 24, 0), {}},
        {wordOffset("sunset", false, 24, 0), {}},
        {wordOffset("sunset", true, 24, 1), offsetMessage},
        {wordOffset("sunset", false, 24, 1), offsetMessage},
        {wordOffset("sunset", true, 999999999999, 0), offsetMessage},
        {wordOffset("", true, 0, 0), {}},
        {AtSpec{}, {}},
        {clockAt(23, 59), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.spec.errors(), c.errors) << c.spec.toText().value_or("none");
}

// The swap button's cycle is clock, word, order: not the order the enumerators are declared in.
TEST(AtSpecTest, SwapCycle) {
    EXPECT_EQ(AtSpec::nextForm(AtForm::clock), AtForm::wordOffset);
    EXPECT_EQ(AtSpec::nextForm(AtForm::wordOffset), AtForm::order);
    EXPECT_EQ(AtSpec::nextForm(AtForm::order), AtForm::clock);
}
