// The five easy patterns of the trigger editors (daily, weekly, monthly, yearly, what-if) and the
// translation between them and trigger rules. A rule is read as a pattern state, which the easy
// editors start from and the descriptions are written from; an edited state is written back as a
// rule. Readings never fail: a rule of another shape gives the pattern's default state.
//
// Unit tokens of states are kept as written in the rule ("d", "Monday"), so a state written back
// gives the same tokens; the editors themselves only produce "day", "daily" and the short weekday
// tokens "Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "model/trigger_model.hpp"

namespace ksv {

// The period a rule repeats by. An advanced rule reads its `every` text; a date rule its first
// `every` entry ("day" daily, "3-15" yearly, "15" monthly, anything else count 1 and no unit);
// the other kinds have neither.
struct TriggerPeriod {
    std::optional<std::int64_t> count;
    std::optional<PeriodAttr> unit;
    friend bool operator==(const TriggerPeriod&, const TriggerPeriod&) = default;
};
TriggerPeriod period(const TriggerModel& trigger);

// Weekday names ("Mon", "Monday") or month names ("Jan", "January") of one list, by position.
enum class NameKind { weekday, month };
struct NamedIndexes {
    std::set<int> indexes;
    NameKind kind = NameKind::weekday;
    friend bool operator==(const NamedIndexes&, const NamedIndexes&) = default;
};
struct NamedIndex {
    int index = 0;
    NameKind kind = NameKind::weekday;
    friend bool operator==(const NamedIndex&, const NamedIndex&) = default;
};
// The names of an advanced rule's `on` or a date rule's `every`; none for other kinds, an absent
// or empty list, an entry that is no name, or names of both kinds.
std::optional<NamedIndexes> namedIndexSet(const TriggerModel& trigger);
std::optional<NamedIndexes> parseNameList(const TextList& list);
std::optional<NamedIndex> parseDayOrMonthName(std::string_view text);

// "d", "day" or "days", exactly.
bool isDayUnit(std::string_view unit);

// "3Mon", "10day", "d": an optional count and a unit that is a day unit ("d", "day", "days") or
// a weekday name (short token or full name); the count is 1 without digits.
struct OrdinalToken {
    std::int64_t count = 1;
    std::string unit;
    friend bool operator==(const OrdinalToken&, const OrdinalToken&) = default;
};
std::optional<OrdinalToken> parseOrdinalToken(std::string_view text);

// Mode codes of the monthly and yearly states, and relation codes of the what-if state.
namespace pattern_mode {
constexpr int fromStart = 1;
constexpr int fromEnd = -1;
constexpr int fixedDate = 2;
constexpr int everyDay = 3;
}  // namespace pattern_mode
namespace pattern_relation {
constexpr int when = 0;
constexpr int after = 1;
constexpr int before = -1;
}  // namespace pattern_relation

struct DailyPatternState {
    std::int64_t interval = 1;
    friend bool operator==(const DailyPatternState&, const DailyPatternState&) = default;
};

struct WeeklyPatternState {
    std::int64_t interval = 10;            // the default is 10 weeks, not 1
    std::array<bool, 7> weekdays{};        // Monday first
    friend bool operator==(const WeeklyPatternState&, const WeeklyPatternState&) = default;
};

struct MonthlyPatternState {
    // Months between occurrences; -11 to 0 instead names one month (0 January, -11 December).
    std::int64_t interval = 1;
    int mode = pattern_mode::fromStart;
    std::int64_t ordinal = 1;
    std::string unit = "day";
    int dayIndex = 0;  // day of month minus 1, for the fixed-date mode
    friend bool operator==(const MonthlyPatternState&, const MonthlyPatternState&) = default;
};

struct YearlyPatternState {
    std::int64_t interval = 1;
    int mode = pattern_mode::fromStart;
    std::int64_t ordinal = 1;
    std::string unit = "day";
    int monthIndex = 0;  // month minus 1, for the fixed-date mode
    int dayIndex = 0;
    friend bool operator==(const YearlyPatternState&, const YearlyPatternState&) = default;
};

struct WhatIfPatternState {
    std::string condition;  // the tag expression
    int relation = pattern_relation::when;
    std::int64_t offset = 1;
    std::string unit = "day";
    friend bool operator==(const WhatIfPatternState&, const WhatIfPatternState&) = default;
};

// The states a rule reads as. Monthly and yearly read only the first entry of each list, a
// `last` entry winning over an `on` entry; a token that does not read resets the whole state,
// interval included, to the default.
DailyPatternState asDaily(const TriggerModel& trigger);
WeeklyPatternState asWeekly(const TriggerModel& trigger);
MonthlyPatternState asMonthly(const TriggerModel& trigger);
YearlyPatternState asYearly(const TriggerModel& trigger);
// `after` wins over `before` here (the English summary prefers `before`).
WhatIfPatternState asWhatIf(const TriggerModel& trigger);

// The easy pattern a rule is shown and titled as; none for a dynamic check and for rules of no
// easy shape. Never outOfScope.
std::optional<EasyTriggerPattern> easyPattern(const TriggerModel& trigger);
// The easy editor a rule may open in: its easy pattern, but only when that pattern's state
// written back gives the very same rule. Otherwise editing it in the easy editor would silently
// drop what the state cannot hold (a weekly rule's `last`, a second `on` entry, a `before` beside
// an `after`), so it opens in the editor of its kind.
std::optional<EasyTriggerPattern> easyEditorPattern(const TriggerModel& trigger);

// The way back: the rule an edited state stands for, with the start `from` given (the current
// rule's, so a change of the state never loses the start date).
TriggerModel triggerFromState(const DailyPatternState& state, std::optional<std::string> from);
TriggerModel triggerFromState(const WeeklyPatternState& state, std::optional<std::string> from);
TriggerModel triggerFromState(const MonthlyPatternState& state, std::optional<std::string> from);
TriggerModel triggerFromState(const YearlyPatternState& state, std::optional<std::string> from);
TriggerModel triggerFromState(const WhatIfPatternState& state, std::optional<std::string> from);

const std::optional<std::string>& fromOf(const TriggerModel& trigger);
// The rule with only its start replaced (the start date field of the easy editors).
TriggerModel withFrom(TriggerModel trigger, std::optional<std::string> from);

// A fresh rule of the pattern starting on the date (the add-trigger menu): daily every day,
// weekly on the date's weekday, monthly on its day of month (from its month), yearly on its month
// and day (from its year), what-if with an empty condition, outOfScope every 28th.
TriggerModel fromEasyPattern(EasyTriggerPattern pattern, const CivilDate& date);
// The second example of the pattern for the menu: no start, and a shape the first one lacks
// (every 3 days, every 2 weeks, the last weekday of the month, the 10th day from the year's end,
// 3 days before the condition).
TriggerModel secondExample(EasyTriggerPattern pattern, const CivilDate& date);

}  // namespace ksv
