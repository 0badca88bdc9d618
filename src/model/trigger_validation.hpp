// What a trigger rule may say, and the messages that tell the user what is wrong. The same
// value grammar serves the trigger editor, the guess of a legacy trigger's kind, the validation
// of whole plans and packages, and the date reader of trigger descriptions and task dates.
//
// Value words (all case-sensitive unless said otherwise):
// - day word: "day", "d", "3d", "2Day" (any case);
// - weekdays "Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun", counted ("2Mon"), and the full
//   names, also counted ("2Monday");
// - periods: a month name (short or full), "month", "year", or a positive count with a unit
//   "3d", "2weeks", "1Year" (units month, year, d, day, w, week, plural "s", any case);
// - date values: "day", weekdays, months, the 24 solar terms ("清明"), dates "2026-03-05",
//   "03-05" or "5", and lunar dates "农历8-15" (a trailing "闰" marks a leap month).
// Messages are English and shown as they are; validation never raises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "model/trigger_model.hpp"

namespace ksv {

// The messages of a trigger, in a fixed order; empty when it is valid.
std::vector<std::string> validate(const TriggerModel& trigger);
// What the trigger editor shows: the messages above, then one more for a weekly advanced rule
// that names neither a weekday nor a start date.
std::vector<std::string> validateForEditing(const TriggerModel& trigger);

struct Period {
    std::int64_t count = 1;
    PeriodAttr unit = PeriodAttr::day;
    friend bool operator==(const Period&, const Period&) = default;
};
// "3days", "W", "2month", "y"; a month name is one month. No bounds on the count beyond 64 bits.
std::optional<Period> parsePeriod(std::string_view text);
// "2026", "2026-03" or "2026-03-05" (year 1000-9999), missing parts counting 1; a day must exist
// in its month.
std::optional<CivilDate> parseDateValue(std::string_view text);

// The calendar fields of a date written out: "2026-03-05", "2026-03", "2026", "999-01-05" (the
// year without leading zeros). They read the date's own fields; no zone is involved.
std::string formatYearMonth(const CivilDate& date);
std::string formatYear(const CivilDate& date);
// Whether a falls on a later calendar day than b; the same day is never after itself.
bool isDateAfter(const CivilDate& a, const CivilDate& b);

// The day parts of one day-list entry without a year: "3-15" gives month 3 and day 15, "15" the
// day only (month 1-12, day 1-31, not checked against the month's length); none for anything
// else.
struct EveryDate {
    std::optional<int> month;
    int day = 1;
    friend bool operator==(const EveryDate&, const EveryDate&) = default;
};
std::optional<EveryDate> parseEveryDate(std::string_view v);

// Positions (from 0, Monday and January first) of the exact English names.
std::optional<int> shortWeekdayIndex(std::string_view v);  // "Mon", "Tues", "Wed", "Thur", ...
std::optional<int> fullWeekdayIndex(std::string_view v);   // "Monday" ...
std::optional<int> monthNameIndex(std::string_view v);     // "Jan" ... or "January" ...
// The program's own tokens: "Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun" for 0-6 and
// "Jan" ... "Dec" for 0-11. The index must be in range.
std::string_view shortWeekdayToken(int index);
std::string_view shortMonthToken(int index);

bool isDayWord(std::string_view v);
bool isShortWeekday(std::string_view v);
bool isTimeDayValue(std::string_view v);
bool isPeriodValue(std::string_view v);
bool isDateValue(std::string_view v);
bool isLunarDate(std::string_view v);

// Whether a description format holds the "{{ content }}" placeholder (blanks inside allowed).
bool containsContentPlaceholder(std::string_view format);

}  // namespace ksv
