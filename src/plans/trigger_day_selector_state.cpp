/*
 * Holds the values behind a row of day wheels and translates between them and zero-based wheel
 * positions. The reading methods clamp only what they return, so a stored value out of range stays
 * until a choose method changes it. Those methods ignore positions off the wheel and return true
 * only when the values changed. Going from "Date" to "on" turns the date into a day number, and
 * remembered_ brings the same date back as long as no wheel but the mode was used.
 */
#include "plans/trigger_day_selector_state.hpp"

#include <algorithm>

#include "engine/trigger_patterns.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A wheel position is an index into these lists, so modeLabels() must keep the same order: for
// whatIf, 0 is "immediately", 1 "after" and -1 "before".
const std::vector<int>& daySelectorModesOf(DaySelectorScope scope) {
    static const std::vector<int> periodModes = {2, 1, -1, 3};
    static const std::vector<int> whatIfModes = {0, 1, -1};
    return scope == DaySelectorScope::whatIf ? whatIfModes : periodModes;
}

std::vector<std::string> daySelectorNumbers(int last) {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(std::max(0, last)));
    for (int i = 1; i <= last; ++i) items.push_back(std::to_string(i));
    return items;
}

}  // namespace

// These spellings are the stored values and are compared exactly; a unit not listed shows as
// position 0, "day".
const std::vector<std::string>& daySelectorUnits() {
    static const std::vector<std::string> units = {"day", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun"};
    return units;
}

// Months count from 0, and February has 29 days so that a leap day can be chosen.
int daysInMonthAnyYear(int month) {
    static constexpr int lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return lengths[std::clamp(month, 0, 11)];
}

DaySelectorState::DaySelectorState(DaySelectorScope scope, DaySelectorValues values)
    : scope_(scope), values_(std::move(values)), rowUnit_(values_.unit) {}

std::vector<int> DaySelectorState::modeOrder() const { return daySelectorModesOf(scope_); }

std::vector<std::string> DaySelectorState::modeLabels() const {
    if (scope_ == DaySelectorScope::whatIf)
        return {tr("immediately", "立即", "すぐに", "inmediatamente"), tr("after", "之后", "後", "después"),
                tr("before", "之前", "前", "antes")};
    return {tr("Date", "日期", "日付", "Fecha"), tr("on", "第", "第", "el"), tr("last", "倒数", "最後から", "último"),
            tr("every day", "每天", "毎日", "cada día")};
}

int DaySelectorState::modePosition() const {
    const auto& order = daySelectorModesOf(scope_);
    const auto it = std::find(order.begin(), order.end(), values_.mode);
    return it == order.end() ? 0 : static_cast<int>(it - order.begin());
}

// The most a period can hold: a weekday falls at most 5 times in a month and 53 times in a year,
// which has up to 366 days.
int DaySelectorState::countLimit() const {
    const bool dayUnit = isDayUnit(rowUnit_);
    switch (scope_) {
        case DaySelectorScope::month: return dayUnit ? 31 : 5;
        case DaySelectorScope::year: return dayUnit ? 366 : 53;
        case DaySelectorScope::whatIf: return dayUnit ? 99 : 15;
    }
    return 5;
}

std::vector<std::string> DaySelectorState::countItems() const { return daySelectorNumbers(countLimit()); }

int DaySelectorState::countPosition() const {
    const std::int64_t limit = countLimit();
    // Clamped in 64 bits before narrowing: in month scope with day units, a count of 40 shows
    // position 30 and 0 shows position 0.
    return static_cast<int>(std::clamp<std::int64_t>(values_.count, 1, limit) - 1);
}

int DaySelectorState::unitPosition() const {
    const auto& units = daySelectorUnits();
    const auto it = std::find(units.begin(), units.end(), rowUnit_);
    return it == units.end() ? 0 : static_cast<int>(it - units.begin());
}

int DaySelectorState::dayCount() const {
    return scope_ == DaySelectorScope::year ? daysInMonthAnyYear(values_.month) : 31;
}

std::vector<std::string> DaySelectorState::dayItems() const { return daySelectorNumbers(dayCount()); }

int DaySelectorState::dayPosition() const { return std::clamp(values_.day, 0, dayCount() - 1); }

bool DaySelectorState::chooseMode(int position) {
    const auto& order = daySelectorModesOf(scope_);
    if (position < 0 || position >= static_cast<int>(order.size())) return false;
    const int next = order[static_cast<std::size_t>(position)];
    // A mode unknown to this scope counts as the first one, so choosing the first position then
    // changes nothing.
    const int previous = order[static_cast<std::size_t>(modePosition())];
    if (next == previous) return false;
    const DaySelectorValues before = values_;
    if (previous == 2 && next == 1) {
        // The day counts from 0 and the count from 1: day 14 in month scope becomes count 15. Year
        // scope adds the days of the months before.
        std::int64_t dayNumber = values_.day + 1;
        if (scope_ == DaySelectorScope::year) dayNumber += kCumulativeMonthDays[std::clamp(values_.month, 0, 11)];
        remembered_ = RememberedDate{values_.month, values_.day, dayNumber};
        rowUnit_ = "day";
        values_.unit = "day";
        values_.count = dayNumber;
    } else if (previous == 1 && next == 2 && isDayUnit(rowUnit_)) {
        const std::int64_t n = values_.count;
        // The remembered date is used only while the count is still the one made from it;
        // otherwise the date is worked out from the count.
        if (remembered_ && remembered_->count == n) {
            values_.month = remembered_->month;
            values_.day = remembered_->day;
        } else if (scope_ == DaySelectorScope::month) {
            values_.day = static_cast<int>(std::clamp<std::int64_t>(n - 1, 0, 30));
        } else if (scope_ == DaySelectorScope::year) {
            // Takes the first month whose end reaches n. The loop stops at index 10, so a later n,
            // even one past the year's end, falls in December, and the steps below cut the day to
            // the month's length.
            int month = 11;
            for (int j = 0; j <= 10; ++j) {
                if (kCumulativeMonthDays[j + 1] >= n) {
                    month = j;
                    break;
                }
            }
            const std::int64_t day = std::clamp<std::int64_t>(n - kCumulativeMonthDays[month], 1, 31);
            values_.month = month;
            values_.day = static_cast<int>(std::min<std::int64_t>(day, daysInMonthAnyYear(month))) - 1;
        }
    } else if (previous == 3 && (next == 1 || next == -1) && rowUnit_ == "daily") {
        // "daily" is not on the unit wheel, so it becomes "day" when "every day" is left; a
        // weekday is kept.
        rowUnit_ = "day";
        values_.unit = "day";
    }
    values_.mode = next;
    return values_ != before;
}

bool DaySelectorState::chooseCount(int position) {
    if (position < 0 || position >= countLimit()) return false;
    // Dropped even when the count stays the same: touching the wheel makes the count the user's
    // own choice.
    remembered_.reset();
    const std::int64_t count = position + 1;
    if (values_.count == count) return false;
    values_.count = count;
    return true;
}

bool DaySelectorState::chooseUnit(int position) {
    const auto& units = daySelectorUnits();
    if (position < 0 || position >= static_cast<int>(units.size())) return false;
    remembered_.reset();
    const DaySelectorValues before = values_;
    // Set before the clamp below, because countLimit() reads it: in month scope, count 20 with
    // "day" becomes 5 with "Mon".
    rowUnit_ = units[static_cast<std::size_t>(position)];
    values_.unit = rowUnit_;
    // The user moved a wheel, so a count beyond the shortened wheel may be pulled down now.
    values_.count = std::clamp<std::int64_t>(values_.count, 1, countLimit());
    return values_ != before;
}

bool DaySelectorState::chooseMonth(int position) {
    if (position < 0 || position > 11) return false;
    remembered_.reset();
    const DaySelectorValues before = values_;
    // Set before the day is clamped, because dayCount() reads it in year scope: day 30 of January
    // becomes day 28 in February, its 29th.
    values_.month = position;
    // Only days that exist in the new month: April 31 cannot be produced.
    values_.day = std::clamp(values_.day, 0, dayCount() - 1);
    return values_ != before;
}

bool DaySelectorState::chooseDay(int position) {
    if (position < 0 || position >= dayCount()) return false;
    remembered_.reset();
    if (values_.day == position) return false;
    values_.day = position;
    return true;
}

}  // namespace ksv
