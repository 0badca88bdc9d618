// The wheel's rules without a display: where a scroll comes to rest, the keyboard's steps at the
// ends, and whether a rebuild moves the wheel.
#include <gtest/gtest.h>

#include "app/widgets/wheel_picker_state.hpp"

#include <algorithm>

using namespace ksv;

// Catches a snap that truncates instead of rounding, a rest beyond the ends that selects a
// position outside the items, and an initial index outside the items kept as it came.
TEST(WheelPickerStateTest, RestsOnTheNearestEntry) {
    struct Case {
        double offset;
        int expected;
    };
    const Case cases[] = {{0, 0}, {15.9, 0}, {16.1, 1}, {64, 2}, {80.2, 3}, {-40, 0}, {1000, 4}};
    for (const Case& c : cases) {
        WheelPickerState s(5, 0);
        s.restAt(c.offset, 32);
        EXPECT_EQ(s.selected(), c.expected) << c.offset;
    }
    EXPECT_EQ(WheelPickerState(5, 9).selected(), 4);
    EXPECT_EQ(WheelPickerState(5, -2).selected(), 0);
    EXPECT_EQ(WheelPickerState(0, 3).selected(), 0);
    EXPECT_EQ(WheelPickerState::offsetOf(3, 36), 108);
}

// Catches a change reported when nothing moved (a step at an end, a rest on the same entry),
// which would tell the owner of a choice the user did not make.
TEST(WheelPickerStateTest, ReportsOnlyRealChanges) {
    WheelPickerState s(3, 0);
    EXPECT_FALSE(s.step(-1));
    EXPECT_TRUE(s.step(1));
    EXPECT_TRUE(s.step(5));
    EXPECT_EQ(s.selected(), 2);
    EXPECT_FALSE(s.step(1));
    EXPECT_FALSE(s.restAt(64, 32));
    EXPECT_FALSE(s.select(3));
    EXPECT_FALSE(s.select(-1));
    EXPECT_TRUE(s.select(0));
    EXPECT_FALSE(s.restAt(10, 0));  // no extent yet: nothing to measure
}

// Catches a rebuild that throws away where the user scrolled, one that follows an initial index
// beyond the items, and a shrunk list that leaves the middle entry past its end.
TEST(WheelPickerStateTest, RebuildMovesOnlyForANewInitialIndex) {
    struct Case {
        const char* what;
        int userSelects;
        int count;
        int initialIndex;
        std::optional<int> jump;
        int selected;
    };
    const Case cases[] = {
        {"same initial index", 3, 5, 1, std::nullopt, 3},
        {"new initial index", 3, 5, 4, 4, 4},
        {"new index equal to the middle entry", 3, 5, 3, std::nullopt, 3},
        {"new index beyond the items", 3, 5, 7, std::nullopt, 3},
        {"negative index", 3, 5, -1, std::nullopt, 3},
        {"fewer items than the middle entry", 3, 2, 1, 1, 1},
        {"fewer items, the same index", 4, 3, 1, 2, 2},
    };
    for (const Case& c : cases) {
        WheelPickerState s(5, 1);
        s.select(c.userSelects);
        EXPECT_EQ(s.rebuilt(c.count, c.initialIndex), c.jump) << c.what;
        EXPECT_EQ(s.selected(), c.selected) << c.what;
    }
}

// Catches a wheel of numbers told by position (a screen reader would hear "1" for the "00"
// minute, or 0 for the first interval), a wheel of words told by a number read out of its text,
// a range that is not the entries', and a value asked for that picks a far entry.
TEST(WheelPickerStateTest, ValueAndRangeForAScreenReader) {
    using Items = std::vector<std::string>;
    struct Case {
        const char* what;
        Items items;
        int selected;
        WheelValue expected;
    };
    const Case cases[] = {
        {"numbers from 1", {"1", "2", "3", "4"}, 2, {3, 1, 4, "3"}},
        {"minutes with a leading zero", {"00", "15", "30", "45"}, 0, {0, 0, 45, "00"}},
        {"words", {"day", "Mon", "Tue"}, 1, {2, 1, 3, "Mon"}},
        {"a number among words", {"7", "Mon"}, 0, {1, 1, 2, "7"}},
        {"a selection beyond the end", {"1", "2"}, 9, {2, 1, 2, "2"}},
        {"no entries", {}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(wheelValueOf(c.items, c.selected), c.expected) << c.what;

    EXPECT_EQ(wheelIndexOfValue({"00", "15", "30", "45"}, 31), 2);
    EXPECT_EQ(wheelIndexOfValue({"00", "15", "30", "45"}, 500), 3);
    EXPECT_EQ(wheelIndexOfValue({"day", "Mon", "Tue"}, 3), 2);
    EXPECT_EQ(wheelIndexOfValue({"day", "Mon", "Tue"}, -4), 0);
}

// Catches a wheel whose Up lowers the value it tells a screen reader (the interval wheel ran
// from 3 to 2 on Up while the duration wheels rose).
TEST(WheelPickerStateTest, UpStepsTowardsTheHigherValue) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        int up;
    };
    const Case cases[] = {
        {"rising numbers", {"1", "2", "3"}, 1},
        {"falling numbers", {"10", "5", "0"}, -1},
        {"words, told by place", {"-", "+"}, 1},
        {"one entry", {"1"}, 1},
        {"no entries", {}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wheelUpStep(c.items), c.up) << c.what;
        if (c.items.size() < 2) continue;
        // From the middle of the wheel, the step on Up gives a higher value than the step on Down.
        const int from = static_cast<int>(c.items.size()) / 2;
        const int upIndex = std::clamp(from + c.up, 0, static_cast<int>(c.items.size()) - 1);
        const int downIndex = std::clamp(from - c.up, 0, static_cast<int>(c.items.size()) - 1);
        EXPECT_GT(wheelValueOf(c.items, upIndex).value, wheelValueOf(c.items, downIndex).value) << c.what;
    }
}
