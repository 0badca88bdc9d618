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

// A broken offset number is the duration reader's FormatError, not a silent word.
TEST(AtSpecTest, BrokenOffsetFails) { EXPECT_THROW(AtSpec::parse("about sunset+1.2.3h"), FormatError); }
