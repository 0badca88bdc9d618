// The value editor of one package variable without its widgets: the label and description line,
// what each kind of control shows, where the pickers start and the text a pick is stored as.
// Values are texts as a category keeps them; a text that does not read as the variable's type is
// shown as it is and never refused here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/plan_pack_variable.hpp"
#include "platform/clock.hpp"

namespace ksv {

// The trimmed name, else the trimmed var_name; " *" after it for a required variable.
std::string variableValueLabel(const PlanPackVariable& variable);
// The trimmed description; none when blank.
std::optional<std::string> variableValueDescription(const PlanPackVariable& variable);

// On only for exactly "true".
bool booleanValueOn(std::string_view value);
inline std::string booleanValueText(bool on) { return on ? "true" : "false"; }

// The duration a value text holds, as plan JSON reads a duration text; none when it does not
// read (zero included).
std::optional<Duration> variableDuration(std::string_view value);
// "Unspecified" for an empty value; the compact form of a duration that reads; else the text.
std::string durationValueText(std::string_view value);
// What a picked duration is stored as: the clock text, which reads back to the same duration
// (the compact form is for display only).
std::string pickedDurationText(Duration picked);

// "Unspecified" for an empty value, else the value.
std::string pickerValueText(std::string_view value);

// Hour and minute the time picker starts at: the value read as a time of day, else 08:00.
std::pair<int, int> timePickerStart(std::string_view value);
// "07:05"
std::string pickedTimeText(int hour, int minute);

// The day the date picker starts at: the value read as an ISO date (or date-time), else `today`;
// held within 2020-01-01 .. 2050-01-01.
CivilDate datePickerStart(std::string_view value, CivilDate today);
// "2031-03-05"
std::string pickedDateText(const CivilDate& date);

}  // namespace ksv
