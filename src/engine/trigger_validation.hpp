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

bool isDayWord(std::string_view v);
bool isShortWeekday(std::string_view v);
bool isTimeDayValue(std::string_view v);
bool isPeriodValue(std::string_view v);
bool isDateValue(std::string_view v);
bool isLunarDate(std::string_view v);

// Whether a description format holds the "{{ content }}" placeholder (blanks inside allowed).
bool containsContentPlaceholder(std::string_view format);

}  // namespace ksv
