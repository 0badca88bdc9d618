// One line of text for a trigger rule, as tiles, editor headers, plan summaries and the add menu
// show it. Two producers: a fixed English summary of any rule, and a description in the screen's
// language of a rule read through one easy pattern, ending in a start-date suffix when the start
// lies ahead. Both are pure and never fail; today always comes from the caller (the settings'
// zone), never from the machine's clock.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "model/trigger_model.hpp"
#include "platform/texts.hpp"

namespace ksv {

// The English summary: "every Mon, Wed", "from 2020-01-01 every 3d", "2d before run",
// "ask weight (70)"; start dates after today are added as " (from <from>)".
std::string describe(const TriggerModel& trigger, const CivilDate& today);

// Whether the text is a date value (parseDateValue) on a calendar day after today.
bool isAfterToday(std::string_view text, const CivilDate& today);

// "Monday, Wednesday and Friday": no names give "", one the name, more the names joined by the
// separator with the last separator before the last.
std::string joinWithLast(std::span<const std::string> names, std::string_view separator,
                         std::string_view lastSeparator);

// The weekday (Monday first, 7) and month (January first, 12) names of the screen's locale. A
// list that is short of names falls back to the English name.
struct TriggerDateNames {
    std::span<const std::string> fullWeekdays;
    std::span<const std::string> fullMonths;
};

// The rule described through the pattern in the language of the text set (Chinese, Japanese,
// Spanish, else English), with the localised start suffix. outOfScope gives the English summary.
// A rule of another shape than the pattern is described through the pattern's default state.
std::string describeAs(const TriggerModel& trigger, EasyTriggerPattern pattern, const AppLocalizations& texts,
                       const TriggerDateNames& names, const CivilDate& today);

// The text with "（从 2030-03-01 开始）", "（2030-03-01から）", " (desde 2030-03-01)" or
// " (from 2030-03-01)" appended when the rule's start is a date after today, the start shown
// normalised. An advanced rule with neither `on` nor `last` counts from its start, so it always
// shows it, also a past one and one that does not read (as written). Otherwise the text as given.
std::string appendFromSuffix(const TriggerModel& trigger, std::string text, const AppLocalizations& texts,
                             const CivilDate& today);

}  // namespace ksv
