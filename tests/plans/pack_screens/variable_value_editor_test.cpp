// The variable value editor's conversions: its label, what each control shows, where the pickers
// start and what a pick is stored as.
#include <gtest/gtest.h>

#include <chrono>

#include "plans/pack_screens/variable_value_editor_state.hpp"

using namespace ksv;
using namespace std::chrono_literals;

// A label that ignores the blank name or the required mark, a description line for blanks.
TEST(VariableValueEditorTest, LabelAndDescription) {
    PlanPackVariable v;
    v.varName = " study ";
    v.name = " Study ";
    EXPECT_EQ(variableValueLabel(v), "Study *");
    v.name = "  ";
    v.required = false;
    EXPECT_EQ(variableValueLabel(v), "study");
    EXPECT_FALSE(variableValueDescription(v).has_value());
    v.description = " minutes a day ";
    EXPECT_EQ(variableValueDescription(v), "minutes a day");
}

// Values shown as something else than they hold, or a picked duration stored in a form that
// does not read back to the same duration.
TEST(VariableValueEditorTest, ShownTextsAndPicks) {
    struct Shown {
        const char* value;
        const char* duration;
    };
    for (const Shown& c : {Shown{"30m", "30min"}, Shown{"0s", "0s"}, Shown{"", "Unspecified"}, Shown{"1:30:00", "1h30m"},
                           Shown{"90", "90"}, Shown{"PT1M30S", "1m30s"}, Shown{"soon", "soon"}, Shown{"1..5m", "1..5m"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(durationValueText(c.value), c.duration);
    }
    for (const Duration d : {Duration(30min), Duration(1h + 30min + 5s), Duration(24h), Duration(45s)}) {
        const std::string stored = pickedDurationText(d);
        EXPECT_EQ(variableDuration(stored), d) << stored;
    }
    EXPECT_EQ(pickedDurationText(Duration::zero()), "0:00:00");

    EXPECT_TRUE(booleanValueOn("true"));
    EXPECT_FALSE(booleanValueOn("TRUE"));
    EXPECT_FALSE(booleanValueOn(""));
    EXPECT_EQ(booleanValueText(true), "true");
    EXPECT_EQ(pickerValueText(""), "Unspecified");
    EXPECT_EQ(pickerValueText("07:05"), "07:05");

    struct TimeCase {
        const char* value;
        std::pair<int, int> start;
    };
    for (const TimeCase& c : {TimeCase{"9:3", {9, 3}}, TimeCase{"07:05:30", {7, 5}}, TimeCase{"", {8, 0}},
                              TimeCase{"25:00", {8, 0}}, TimeCase{"noon", {8, 0}}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(timePickerStart(c.value), c.start);
    }
    EXPECT_EQ(pickedTimeText(7, 5), "07:05");

    const CivilDate today{2026, 12, 16};
    struct DateCase {
        const char* value;
        CivilDate start;
    };
    for (const DateCase& c : {DateCase{"2019-06-01", {2020, 1, 1}}, DateCase{"2031-03-05", {2031, 3, 5}},
                              DateCase{"2060-01-01", {2050, 1, 1}}, DateCase{"2031-03-05T10:00:00", {2031, 3, 5}},
                              DateCase{"later", today}, DateCase{"", today}}) {
        SCOPED_TRACE(c.value);
        const CivilDate start = datePickerStart(c.value, today);
        EXPECT_EQ(start.toDays(), c.start.toDays());
    }
    EXPECT_EQ(pickedDateText(CivilDate{2031, 3, 5}), "2031-03-05");
}
