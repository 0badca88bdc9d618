// The text checks of the settings form's fields, and the date reader of the package variable
// editor: each takes what the user typed and gives a value or none, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/date_time.hpp"

namespace ksv {

// An optional sign and decimal digits with a result of 0 or more; "" and anything else: none.
std::optional<std::int64_t> parseNonNegativeInt(std::string_view text);
// A whole number from 1 to 120; anything else: none.
std::optional<std::int64_t> parseMinFreeMinutes(std::string_view text);
// A decimal number as typed in a coordinate field ("52.5", "-13", "+.5"); none when it is not one.
std::optional<double> parseCoordinateText(std::string_view text);
// The error line under a coordinate field: none for an empty text or a number within
// [-limit, limit], else "Invalid" (the same in every language).
std::optional<std::string> coordinateFieldError(std::string_view text, double limit);
// An ISO-8601 date ("2024-05-01") or date-time; none for anything the reader cannot take.
std::optional<DateTime> tryParseDateText(std::string_view text);

// A short text of blanks and punctuation as a user can see it: each space as "␣", each tab as
// "⇥" and each line break as "↵" (a separator of ", " otherwise looks like a lone comma).
std::string visibleWhiteSpace(std::string_view text);

// The decimal text a number field starts with.
std::string integerFieldText(std::int64_t value);
// A coordinate as a field shows it: the shortest text that reads back to the same value.
std::string coordinateText(double value);

}  // namespace ksv
