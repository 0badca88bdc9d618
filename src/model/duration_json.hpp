// Durations inside plan JSON (a style's "time_taken" and other duration values):
// - durationFromJson reads whole seconds (an integer, kept as given), an ISO text "PT1H30M", a
//   clock text with a fraction "0:30:00.5", or any duration text of parseDurationSeconds
//   ("30m", "1:30:00"), rounded to whole seconds. Texts are capped at 24 hours, and a text
//   duration of zero or less is none. A value whose seconds (or, uncapped, microseconds) do
//   not fit 64 bits is none. Other bad input is none, except a unit form with a broken number
//   ("1..5m"), which is the FormatError "Invalid double".
// - durationToClockText writes hours:minutes:seconds ("0:30:00", "25:00:00", "-1:00:00"),
//   dropping the part below one second. Reading it back applies the rules above, so a zero or
//   negative duration reads back as none and a long one as 24 hours.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"

namespace ksv {

std::optional<Duration> durationFromJson(const nlohmann::ordered_json& value);
std::optional<std::string> durationToClockText(const std::optional<Duration>& d);

}  // namespace ksv
