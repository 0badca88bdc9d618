// The wheel's rules without a display: where a scroll comes to rest, the keyboard's steps at the
// ends, and whether a rebuild moves the wheel.
#include <gtest/gtest.h>

#include "app/widgets/wheel_picker_state.hpp"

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
