// What the three "Adjust Total Completed" panels show and read, without a display: the seeds of
// their fields and the confirm steps. A field that does not read as a number is refused (none),
// so the panel stays open with "Invalid" instead of setting the total to zero; only an empty
// field of the duration panel counts as 0 of its unit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace ksv {

// Hours, minutes and seconds of a duration total (milliseconds), each truncated toward zero:
// minus 90 seconds gives 0, -1 and -30.
std::array<std::string, 3> durationAdjustSeed(std::int64_t totalMs);
std::string intAdjustSeed(std::int64_t total);
// One decimal: 3 gives "3.0".
std::string floatAdjustSeed(double total);

// hours × 3600 + minutes × 60 + seconds; the fields are not held to their usual ranges ("90" in
// minutes is an hour and a half). None when a field is not a whole number or the sum leaves the
// range of a duration.
std::optional<Duration> readDurationAdjust(std::string_view hours, std::string_view minutes, std::string_view seconds);
// A sign and ASCII digits within 64 bits; surrounding blanks are ignored.
std::optional<std::int64_t> readIntAdjust(std::string_view text);
// A sign, digits and at most one point ("2,5" does not read); finite only.
std::optional<double> readFloatAdjust(std::string_view text);

// The panel's message for a refused field, in the current language.
std::string invalidAdjustText();

}  // namespace ksv
