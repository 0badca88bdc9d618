// The states of the five easy trigger editors (daily, weekly, monthly, yearly, what-if), free of
// any display: what their wheels and chips show and what each choice makes of the pattern state
// the editor writes back through TriggerEditController::setState. A state is made once from the
// trigger the dialog opened and never re-read; nothing is written until the user changes a
// control, so opening an editor never rewrites the trigger (a stored interval or count beyond a
// wheel stays as it is until the user moves that wheel).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/trigger_patterns.hpp"
#include "plans/trigger_day_selector_state.hpp"

namespace ksv {

// "1" to "99": the interval wheels.
std::vector<std::string> easyIntervalItems();

class DailyEditorState {
public:
    explicit DailyEditorState(DailyPatternState pattern) : pattern_(pattern) {}
    const DailyPatternState& pattern() const { return pattern_; }
    // The interval's position; "99" when it is outside 1..99.
    int wheelPosition() const;
    bool chooseInterval(int position);
    // "day"/"days" by the interval, in the current language.
    std::string unitText() const;

private:
    DailyPatternState pattern_;
};

class WeeklyEditorState {
public:
    explicit WeeklyEditorState(WeeklyPatternState pattern) : pattern_(pattern) {}
    const WeeklyPatternState& pattern() const { return pattern_; }
    int wheelPosition() const;
    bool chooseInterval(int position);
    std::string unitText() const;
    // The chips run Sunday first; each entry is the weekday's index, Monday = 0.
    static std::array<int, 7> chipOrder() { return {6, 0, 1, 2, 3, 4, 5}; }
    bool setWeekday(int mondayFirstIndex, bool on);

private:
    WeeklyPatternState pattern_;
};

class MonthlyEditorState {
public:
    explicit MonthlyEditorState(const MonthlyPatternState& pattern);
    MonthlyPatternState pattern() const;
    DaySelectorState& row() { return row_; }
    const DaySelectorState& row() const { return row_; }
    // The main wheel: only "1" for a fixed date; otherwise the month names December first, then
    // "1" to "99", so position 11 is January and 12 is every month.
    std::vector<std::string> wheelItems(const std::vector<std::string>& shortMonths) const;
    int wheelPosition() const;
    bool chooseWheel(int position);
    std::string unitText() const;
    // The text the row shows in its every-day mode.
    std::string everyDayText(const std::vector<std::string>& fullMonths) const;

private:
    std::int64_t interval_;
    DaySelectorState row_;
};

class YearlyEditorState {
public:
    explicit YearlyEditorState(const YearlyPatternState& pattern);
    YearlyPatternState pattern() const;
    DaySelectorState& row() { return row_; }
    const DaySelectorState& row() const { return row_; }
    // The interval's position; the first when it is outside 1..99.
    int wheelPosition() const;
    bool chooseInterval(int position);
    std::string unitText() const;
    std::string everyDayText() const;

private:
    std::int64_t interval_;
    DaySelectorState row_;
};

class WhatIfEditorState {
public:
    explicit WhatIfEditorState(const WhatIfPatternState& pattern);
    WhatIfPatternState pattern() const;
    DaySelectorState& row() { return row_; }
    const DaySelectorState& row() const { return row_; }
    const std::string& condition() const { return condition_; }
    bool setCondition(std::string condition);

private:
    std::string condition_;
    DaySelectorState row_;
};

}  // namespace ksv
