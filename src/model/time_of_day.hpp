// Times of day: the day start of the settings and the clock parts of time expressions. A time of
// day is held as a DateTime on one reference day (1 January of year 0, in UTC so that reading its
// fields never depends on the process's zone); only its hour, minute, second, millisecond and
// microsecond mean anything. Comparisons read those fields of any DateTime and ignore its date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"

namespace ksv {

// The time on the reference day. ArgumentError for a field outside its range.
DateTime timeOfDay(int hour, int minute, int second = 0, int millisecond = 0, int microsecond = 0);

// 06:00:00.000000, when the logical day begins unless the settings say otherwise.
const DateTime& defaultDayStartTime();

// "H:M" or "H:M:S": the text split at ":"; fewer than two parts, or an hour or minute that is not
// a whole number in its range (0-23, 0-59), gives none; a third part gives the seconds (0 when it
// is not a whole number from 0 to 59); further parts are ignored.
std::optional<DateTime> parseTimeOfDay(std::string_view text);
// "06:05": hour and minute of two digits; seconds and smaller parts are dropped.
std::string formatHourMinute(const DateTime& time);

// Negative, 0 or positive by hours, then minutes, seconds, milliseconds, microseconds.
int compareTimeOfDay(const DateTime& a, const DateTime& b);
int compareTimeOfDay(const CivilDateTime& a, const DateTime& b);
inline bool isTimeOfDayAfter(const DateTime& a, const DateTime& b) { return compareTimeOfDay(a, b) > 0; }
inline bool isTimeOfDayAfter(const CivilDateTime& a, const DateTime& b) { return compareTimeOfDay(a, b) > 0; }

}  // namespace ksv
