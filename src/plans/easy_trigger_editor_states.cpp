/*
 * Translates between wheel positions, which count from 0, and the intervals kept in trigger
 * patterns. The daily and weekly states edit a whole pattern in place. The monthly, yearly and
 * what-if states split theirs: the interval or condition stays in the state, the rest goes into a
 * day selector row, and pattern() joins the two again. Each chooser returns true only when it
 * changed something, so a caller can tell a real edit from a wheel that merely settled on its old
 * value.
 */
#include "plans/easy_trigger_editor_states.hpp"

#include <algorithm>

#include "platform/plural_text.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

constexpr int kEasyIntervalMax = 99;

// The word beside an interval wheel. Chinese shows the unit alone, Japanese the number with it.
std::string easyUnitWord(std::int64_t n, std::string_view one, std::string_view other, std::string_view zh,
                         std::string_view jaSuffix, std::string_view esOne, std::string_view esOther) {
    switch (AppLocalizations::current().language()) {
        case Language::zh: return std::string(zh);
        case Language::ja: return std::to_string(n) + std::string(jaSuffix);
        case Language::es: return std::string(pluralPick(n, esOne, esOther));
        case Language::en: break;
    }
    return std::string(pluralPick(n, one, other));
}

// Position is interval minus 1, so 1 gives 0 and 99 gives 98. An interval the wheel cannot show
// gets the caller's fallback position, and the interval itself is not altered.
int easyIntervalPosition(std::int64_t interval, int whenOutside) {
    if (interval < 1 || interval > kEasyIntervalMax) return whenOutside;
    return static_cast<int>(interval - 1);
}

// The inverse of easyIntervalPosition: position 4 stores 5. A position off the wheel or one that
// names the present interval returns false and leaves the interval alone.
bool easyChooseInterval(std::int64_t& interval, int position) {
    if (position < 0 || position >= kEasyIntervalMax) return false;
    if (interval == position + 1) return false;
    interval = position + 1;
    return true;
}

}  // namespace

std::vector<std::string> easyIntervalItems() {
    std::vector<std::string> items;
    for (int i = 1; i <= kEasyIntervalMax; ++i) items.push_back(std::to_string(i));
    return items;
}

// The fallback is position 98, so a stored interval of 150 shows as "99" but remains 150 until
// chooseInterval is called.
int DailyEditorState::wheelPosition() const { return easyIntervalPosition(pattern_.interval, kEasyIntervalMax - 1); }
bool DailyEditorState::chooseInterval(int position) { return easyChooseInterval(pattern_.interval, position); }
std::string DailyEditorState::unitText() const {
    return easyUnitWord(pattern_.interval, "day", "days", "天", "日", "día", "días");
}

int WeeklyEditorState::wheelPosition() const { return easyIntervalPosition(pattern_.interval, kEasyIntervalMax - 1); }
bool WeeklyEditorState::chooseInterval(int position) { return easyChooseInterval(pattern_.interval, position); }
std::string WeeklyEditorState::unitText() const {
    return easyUnitWord(pattern_.interval, "week", "weeks", "周", "週間", "semana", "semanas");
}
bool WeeklyEditorState::setWeekday(int mondayFirstIndex, bool on) {
    if (mondayFirstIndex < 0 || mondayFirstIndex > 6) return false;
    // A reference into the pattern, so the assignment below changes the stored weekday; index 6 is
    // Sunday.
    bool& flag = pattern_.weekdays[static_cast<std::size_t>(mondayFirstIndex)];
    if (flag == on) return false;
    flag = on;
    return true;
}

// The row has no place for the interval, which is kept beside it. The 0 fills the month value,
// which pattern() does not read back for a monthly trigger.
MonthlyEditorState::MonthlyEditorState(const MonthlyPatternState& pattern)
    : interval_(pattern.interval),
      row_(DaySelectorScope::month, DaySelectorValues{pattern.mode, pattern.ordinal, pattern.unit, 0, pattern.dayIndex}) {}

MonthlyPatternState MonthlyEditorState::pattern() const {
    const DaySelectorValues& v = row_.values();
    return MonthlyPatternState{.interval = interval_, .mode = v.mode, .ordinal = v.count, .unit = v.unit, .dayIndex = v.day};
}

std::vector<std::string> MonthlyEditorState::wheelItems(const std::vector<std::string>& shortMonths) const {
    // A fixed date offers a single entry, and wheelPosition and chooseWheel test the same mode to
    // match it. The interval is kept meanwhile, so the wheel shows it again once the row leaves
    // that mode.
    if (row_.values().mode == pattern_mode::fixedDate) return {"1"};
    std::vector<std::string> items;
    // Counts down so that month index m lands at position 11 - m: December at 0, January at 11. A
    // month without a supplied name shows its number, 12 for index 11.
    for (int m = 11; m >= 0; --m)
        items.push_back(m < static_cast<int>(shortMonths.size()) ? shortMonths[static_cast<std::size_t>(m)]
                                                                   : std::to_string(m + 1));
    for (const std::string& n : easyIntervalItems()) items.push_back(n);
    return items;
}

int MonthlyEditorState::wheelPosition() const {
    if (row_.values().mode == pattern_mode::fixedDate) return 0;
    // Intervals from 0 down to -11 stand for single months, January to December, and positive ones
    // for every so many months. Adding 11 maps -11 to 0, 0 to 11 and 99 to 110, the last of the
    // 111 entries; anything beyond is clamped to an end.
    return static_cast<int>(std::clamp<std::int64_t>(interval_ + 11, 0, 11 + kEasyIntervalMax));
}

bool MonthlyEditorState::chooseWheel(int position) {
    if (row_.values().mode == pattern_mode::fixedDate) return false;
    if (position < 0 || position > 11 + kEasyIntervalMax - 1 + 1) return false;
    // Undoes the shift of wheelPosition: position 9 gives -2, which is March, and position 14
    // gives 3, every three months.
    const std::int64_t next = position - 11;
    if (next == interval_) return false;
    interval_ = next;
    return true;
}

std::string MonthlyEditorState::unitText() const {
    // Below 1 the wheel shows a month name, and a unit beside it would make no sense.
    if (interval_ < 1) return "";
    return easyUnitWord(interval_, "month", "months", "个月", "ヶ月", "mes", "meses");
}

std::string MonthlyEditorState::everyDayText(const std::vector<std::string>& fullMonths) const {
    if (interval_ <= 0 && interval_ >= -11) {
        // The range test above keeps the negated value within 0 to 11, so the cast cannot wrap: -2
        // becomes index 2, March.
        const auto m = static_cast<std::size_t>(-interval_);
        const std::string name = m < fullMonths.size() ? fullMonths[m] : std::to_string(m + 1);
        return tr("every day of ", "每天，在", "毎日：", "cada día de ") + name;
    }
    if (interval_ == 1) return tr("every month, every day", "每月，每天", "毎月、毎日", "cada mes, cada día");
    const std::string n = std::to_string(interval_);
    return tr("every " + n + " months: every day of the first month", "每" + n + "个月：第一个月的每一天",
              n + "ヶ月ごと：最初の月の毎日", "cada " + n + " meses: cada día del primer mes");
}

// Unlike the monthly row, this one also carries the month, so both month and day pass through the
// row and come back in pattern().
YearlyEditorState::YearlyEditorState(const YearlyPatternState& pattern)
    : interval_(pattern.interval),
      row_(DaySelectorScope::year,
           DaySelectorValues{pattern.mode, pattern.ordinal, pattern.unit, pattern.monthIndex, pattern.dayIndex}) {}

YearlyPatternState YearlyEditorState::pattern() const {
    const DaySelectorValues& v = row_.values();
    return YearlyPatternState{.interval = interval_, .mode = v.mode, .ordinal = v.count, .unit = v.unit,
                              .monthIndex = v.month, .dayIndex = v.day};
}

// An interval off the wheel shows at position 0 here, not at the last position as the daily and
// weekly wheels do.
int YearlyEditorState::wheelPosition() const { return easyIntervalPosition(interval_, 0); }
bool YearlyEditorState::chooseInterval(int position) { return easyChooseInterval(interval_, position); }
std::string YearlyEditorState::unitText() const {
    return easyUnitWord(interval_, "year", "years", "年", "年", "año", "años");
}

std::string YearlyEditorState::everyDayText() const {
    if (interval_ == 1) return tr("every year, every day", "每年，每天", "毎年、毎日", "cada año, cada día");
    const std::string n = std::to_string(interval_);
    return tr("every " + n + " years: every day of the first year", "每" + n + "年：第一年的每一天",
              n + "年ごと：最初の年の毎日", "cada " + n + " años: cada día del primer año");
}

// The relation takes the row's mode slot and the offset its count slot, and pattern() reads them
// back from there. Month and day are filled with 0 and not read back.
WhatIfEditorState::WhatIfEditorState(const WhatIfPatternState& pattern)
    : condition_(pattern.condition),
      row_(DaySelectorScope::whatIf, DaySelectorValues{pattern.relation, pattern.offset, pattern.unit, 0, 0}) {}

WhatIfPatternState WhatIfEditorState::pattern() const {
    const DaySelectorValues& v = row_.values();
    return WhatIfPatternState{.condition = condition_, .relation = v.mode, .offset = v.count, .unit = v.unit};
}

bool WhatIfEditorState::setCondition(std::string condition) {
    if (condition == condition_) return false;
    condition_ = std::move(condition);
    return true;
}

}  // namespace ksv
