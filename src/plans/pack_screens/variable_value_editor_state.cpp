/*
 * Converts between the texts a variable's value is stored as and what the controls show or start
 * from. Reading is lenient: a text that cannot be parsed gives a fallback start or is displayed
 * unchanged, and no error leaves these functions for it. The functions keep no state, so they can
 * be called in any order.
 */
#include "plans/pack_screens/variable_value_editor_state.hpp"

#include <cstdio>

#include "app/settings/settings_fields.hpp"
#include "model/duration_compact.hpp"
#include "model/duration_json.hpp"
#include "model/task_date_time.hpp"
#include "model/time_of_day.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

// A blank name with varName "days" on a required variable gives "days *".
std::string variableValueLabel(const PlanPackVariable& variable) {
    std::string_view label = trimmed(variable.name);
    if (label.empty()) label = trimmed(variable.varName);
    return std::string(label) + (variable.required ? " *" : "");
}

std::optional<std::string> variableValueDescription(const PlanPackVariable& variable) {
    const std::string_view d = trimmed(variable.description);
    if (d.empty()) return std::nullopt;
    return std::string(d);
}

bool booleanValueOn(std::string_view value) { return value == "true"; }

std::optional<Duration> variableDuration(std::string_view value) {
    if (value.empty()) return std::nullopt;
    try {
        // The text is wrapped as a JSON string so that the JSON duration reader handles it.
        return durationFromJson(nlohmann::ordered_json(std::string(value)));
    } catch (const std::exception&) {
        // A broken number ("1..5m") is a text that does not read, as any other.
        return std::nullopt;
    }
}

std::string durationValueText(std::string_view value) {
    if (value.empty()) return tr("Unspecified", "未指定", "未指定", "Sin especificar");
    const std::optional<Duration> d = variableDuration(value);
    return d ? formatDurationCompact(*d) : std::string(value);
}

std::string pickedDurationText(Duration picked) {
    // A negative duration is stored as zero.
    if (picked < Duration::zero()) picked = Duration::zero();
    return durationToClockText(picked).value_or("0:00:00");
}

std::string pickerValueText(std::string_view value) {
    if (value.empty()) return tr("Unspecified", "未指定", "未指定", "Sin especificar");
    return std::string(value);
}

std::pair<int, int> timePickerStart(std::string_view value) {
    const std::optional<DateTime> t = parseTimeOfDay(value);
    if (!t) return {8, 0};
    return {t->hour(), t->minute()};
}

std::string pickedTimeText(int hour, int minute) {
    char text[8];
    // The remainder bounds the width, not the range: hour 24 stays "24". Even "-99:-99" fits the 8
    // bytes with its terminator.
    std::snprintf(text, sizeof text, "%02d:%02d", hour % 100, minute % 100);
    return text;
}

CivilDate datePickerStart(std::string_view value, CivilDate today) {
    CivilDate start = today;
    // The bounds below apply to the fallback day too. A value of 2019-06-30 starts at 2020-01-01,
    // and with no readable value a today in 2051 starts at 2050-01-01.
    if (const std::optional<DateTime> read = tryParseDateText(value)) start = read->civil().date;
    constexpr CivilDate first{2020, 1, 1};
    constexpr CivilDate last{2050, 1, 1};
    if (start.toDays() < first.toDays()) return first;
    if (start.toDays() > last.toDays()) return last;
    return start;
}

std::string pickedDateText(const CivilDate& date) { return formatDate(date); }

}  // namespace ksv
