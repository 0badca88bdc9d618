// The duration picker's rules without a display: the wheels' seed, the maximum with its warning,
// the quick choices and the initial durations the wheels cannot show as they are.
#include <gtest/gtest.h>

#include "app/widgets/duration_wheel_state.hpp"
#include "platform/texts.hpp"

using namespace ksv;
using namespace std::chrono_literals;

// Catches a seed that rounds instead of truncating, or minutes and seconds not reduced modulo 60.
TEST(DurationWheelPickerTest, SeedsTheWheelsFromTheInitialDuration) {
    struct Case {
        Duration initial;
        int hours, minutes, seconds;
    };
    const Case cases[] = {
        {0s, 0, 0, 0},
        {1h + 2min + 3s, 1, 2, 3},
        {59min + 59s + 999ms, 0, 59, 59},
        {23h + 59min + 59s, 23, 59, 59},
        // The wheels have no negative numbers: a negative initial starts at zero.
        {-90s, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DurationWheelState s(c.initial);
        EXPECT_EQ(s.hours(), c.hours);
        EXPECT_EQ(s.minutes(), c.minutes);
        EXPECT_EQ(s.seconds(), c.seconds);
        EXPECT_EQ(s.hoursWheelTop(), 23);
    }
}

// Catches a picker that cuts a duration of a day or more to 23 hours when it is only opened and
// confirmed.
TEST(DurationWheelPickerTest, ALongInitialDurationWidensTheHoursWheel) {
    DurationWheelState s(30h + 15min);
    EXPECT_EQ(s.hours(), 30);
    EXPECT_EQ(s.hoursWheelTop(), 30);
    EXPECT_EQ(s.confirm(), 30h + 15min);
}

// Catches Confirm closing above the maximum, a warning that does not go away when the wheels come
// back within it, or a warning removed by a quick choice (which must not touch the flag).
TEST(DurationWheelPickerTest, TheMaximumKeepsThePickerOpenUntilTheWheelsComeBack) {
    AppLocalizations::setCurrent(Language::en);
    DurationWheelState s(0s, 25min);
    EXPECT_FALSE(s.wheelsChanged(0, 30, 0)) << "no warning yet, so nothing to rebuild";
    EXPECT_FALSE(s.warningText());
    EXPECT_EQ(s.confirm(), std::nullopt);
    EXPECT_TRUE(s.limitWarning());
    EXPECT_EQ(s.warningText(), "Cannot exceed 25min");

    EXPECT_FALSE(s.wheelsChanged(0, 26, 0)) << "still above: the warning stays";
    EXPECT_EQ(s.warningText(), "Cannot exceed 25min");
    EXPECT_TRUE(s.wheelsChanged(0, 20, 0)) << "back within: the warning goes and the panel rebuilds";
    EXPECT_FALSE(s.limitWarning());
    EXPECT_FALSE(s.warningText());
    EXPECT_EQ(s.confirm(), 20min);

    EXPECT_EQ(s.confirm(), 20min);
    s.chooseMinutes(45);
    EXPECT_EQ(s.confirm(), std::nullopt);
    s.chooseMinutes(15);
    EXPECT_TRUE(s.limitWarning()) << "a quick choice leaves the flag as it is";
    EXPECT_FALSE(s.warningText()) << "but the text shows only while the selection exceeds";
    EXPECT_EQ(s.confirm(), 15min);
    EXPECT_EQ(s.confirm(), 15min) << "exactly the maximum is allowed too";
    s.chooseMinutes(25);
    EXPECT_EQ(s.confirm(), 25min);
}

// Catches the warning's maximum written in another form than the compact one, or untranslated.
TEST(DurationWheelPickerTest, TheWarningNamesTheMaximumCompactly) {
    DurationWheelState s(2h, 1h + 30min);
    ASSERT_EQ(s.confirm(), std::nullopt);
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(s.warningText(), "Cannot exceed 1h30m");
    AppLocalizations::setCurrent(Language::zh);
    EXPECT_EQ(s.warningText(), "不能超过 1h30m");
    AppLocalizations::setCurrent(Language::en);
}

// Catches the "0sec" choice offered with zero seconds, or a quick choice that changes the hours
// or the seconds.
TEST(DurationWheelPickerTest, QuickChoicesSetTheirPartOnly) {
    DurationWheelState s(1h + 7min);
    EXPECT_FALSE(s.offersZeroSeconds());
    s.wheelsChanged(1, 7, 10);
    EXPECT_TRUE(s.offersZeroSeconds());
    s.chooseMinutes(30);
    EXPECT_EQ(s.selection(), 1h + 30min + 10s);
    s.clearSeconds();
    EXPECT_FALSE(s.offersZeroSeconds());
    EXPECT_EQ(s.selection(), 1h + 30min);
}

// Catches a picker without a maximum that refuses anything, a zero duration included.
TEST(DurationWheelPickerTest, WithoutAMaximumConfirmAlwaysCloses) {
    DurationWheelState s(0s);
    EXPECT_EQ(s.confirm(), 0s);
    s.wheelsChanged(23, 59, 59);
    EXPECT_EQ(s.confirm(), 23h + 59min + 59s);
    EXPECT_FALSE(s.limitWarning());
}
