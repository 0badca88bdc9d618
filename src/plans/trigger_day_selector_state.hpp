// The day inside a period that the monthly, yearly and what-if trigger editors choose with their
// row of wheels: a fixed date, the Nth day or weekday, the Nth from the end, every day, or an
// offset before or after a what-if condition. Display-free: the row's widgets show what this
// says and hand every wheel choice to it; the editor reads the values back into its pattern.
//
// Two rules guard the stored trigger. Opening never rewrites it: a stored count beyond the count
// wheel is shown on the wheel's last entry but kept until the user moves a wheel. And a date
// turned into a day number and straight back gives the same date again (February 29 would
// otherwise come back as March 1, since the day of the year counts February with 28 days).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ksv {

enum class DaySelectorScope { month, year, whatIf };

struct DaySelectorValues {
    int mode = 1;
    std::int64_t count = 1;
    std::string unit = "day";
    int month = 0;  // 0-based, year scope only
    int day = 0;    // 0-based
    friend bool operator==(const DaySelectorValues&, const DaySelectorValues&) = default;
};

// Days before each month in a year of 365 days.
inline constexpr int kCumulativeMonthDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The unit values of the unit wheel: "day" and the short weekday tokens, Monday first.
const std::vector<std::string>& daySelectorUnits();

class DaySelectorState {
public:
    DaySelectorState(DaySelectorScope scope, DaySelectorValues values);

    DaySelectorScope scope() const { return scope_; }
    const DaySelectorValues& values() const { return values_; }
    // The unit the count wheel is sized for: the unit given at creation, then only what the row
    // itself chose.
    const std::string& rowUnit() const { return rowUnit_; }

    // The mode wheel: the modes in wheel order, their labels, and the position shown.
    std::vector<int> modeOrder() const;
    std::vector<std::string> modeLabels() const;
    int modePosition() const;

    // The count wheel: "1" to the limit for the row's unit.
    int countLimit() const;
    std::vector<std::string> countItems() const;
    int countPosition() const;
    // The unit wheel: "day" then the weekday labels given (Monday first).
    int unitPosition() const;
    // The fixed-date wheels: months "1".."12"; the days that exist in the chosen month (February
    // with 29) in year scope, 31 in month scope.
    int dayCount() const;
    std::vector<std::string> dayItems() const;
    int monthPosition() const { return values_.month; }
    int dayPosition() const;

    // The wheel choices, by position; each answers whether the values changed.
    bool chooseMode(int position);
    bool chooseCount(int position);
    bool chooseUnit(int position);
    bool chooseMonth(int position);
    bool chooseDay(int position);

private:
    struct RememberedDate {
        int month;
        int day;
        std::int64_t count;
    };

    DaySelectorScope scope_;
    DaySelectorValues values_;
    std::string rowUnit_;
    std::optional<RememberedDate> remembered_;
};

// Days of the month (0-based) in a year that allows February 29.
int daysInMonthAnyYear(int month);

}  // namespace ksv
