// The duration texts users write in plans: unit forms ("1h 30m", "2w1d", "3 days, 4 hours",
// "1.5h"; units w/wk/wks/week/weeks, d/dy/dys/day/days, h/hr/hrs/hour/hours,
// m/min/mins/minute/minutes, s/sec/secs/second/seconds, in that order, any letter case, parts
// separated by blanks, "," or "/"), colon forms ("1:30" minutes and seconds, "1:02:03",
// "2w 1:02:03", "2:00:00:01" with days, ":45"; seconds may carry a fraction), and a leading
// sign "+", "|" or "-" of which only "-" negates. A bare number ("90") is no duration.
#pragma once

#include <optional>
#include <string_view>

namespace ksv {

// Seconds, or none for a text no form reads. FormatError "Invalid double" when a unit form's
// number is not a decimal number ("1..5m"). Numbers of any size read: callers that need a
// 64-bit count check the range of the result.
std::optional<double> parseDurationSeconds(std::string_view text);

}  // namespace ksv
