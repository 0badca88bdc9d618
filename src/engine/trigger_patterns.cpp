/*
 * Converts trigger rules into the small states that easy editing and description work on, and
 * states back into rules. period and namedIndexSet extract what several readers share; the
 * readers, asDaily to asWhatIf, answer a rule that does not fit with a default state, so whether
 * it fits is a question for easyPattern. easyEditorPattern is stricter: it reads the rule,
 * rebuilds it with triggerFromState and accepts only an equal result. Readers and triggerFromState
 * therefore have to change together, or rules lose their easy editor.
 */
#include "engine/trigger_patterns.hpp"

#include <algorithm>

#include "model/task_date_time.hpp"
#include "model/trigger_validation.hpp"
#include "platform/regex.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

bool patternWeekdayName(std::string_view v) {
    return shortWeekdayIndex(v).has_value() || fullWeekdayIndex(v).has_value();
}

bool absentOrEmptyList(const std::optional<TextList>& l) { return !l || l->empty(); }

// The view points into the rule's own list, so it must not outlive the trigger. None compares
// unequal to any text, which lets callers test for "daily" directly.
std::optional<std::string_view> firstEntry(const std::optional<TextList>& l) {
    if (!l || l->empty()) return std::nullopt;
    return std::string_view(l->front());
}

// The count is written even when it is 1: 1 and "week" give "1week", not "week".
std::string countedToken(std::int64_t count, std::string_view unit) {
    return std::to_string(count) + std::string(unit);
}

}  // namespace

bool isDayUnit(std::string_view unit) { return unit == "d" || unit == "day" || unit == "days"; }

TriggerPeriod period(const TriggerModel& trigger) {
    if (const auto* a = std::get_if<AdvancedRP>(&trigger)) {
        const auto p = parsePeriod(a->every);
        if (!p) return {};
        return {p->count, p->unit};
    }
    if (const auto* d = std::get_if<DateRP>(&trigger)) {
        const auto first = firstEntry(d->every);
        // A date rule repeats with count 1 even when its unit is unknown, so asWeekly can still
        // take the count for a list of weekdays.
        if (!first) return {1, std::nullopt};
        if (*first == "day") return {1, PeriodAttr::day};
        // The month part decides the unit: "15" repeats each month, "3-5" each year.
        if (const auto date = parseEveryDate(*first)) return {1, date->month ? PeriodAttr::year : PeriodAttr::month};
        return {1, std::nullopt};
    }
    return {};
}

std::optional<NamedIndex> parseDayOrMonthName(std::string_view text) {
    // The kind has to travel with the index, since 0 stands for Monday as well as January.
    if (const auto i = shortWeekdayIndex(text)) return NamedIndex{*i, NameKind::weekday};
    if (const auto i = fullWeekdayIndex(text)) return NamedIndex{*i, NameKind::weekday};
    if (const auto i = monthNameIndex(text)) return NamedIndex{*i, NameKind::month};
    return std::nullopt;
}

std::optional<NamedIndexes> parseNameList(const TextList& list) {
    NamedIndexes out;
    std::optional<NameKind> kind;
    for (const auto& entry : list) {
        const auto name = parseDayOrMonthName(entry);
        // One unreadable entry or a mix of weekdays and months rejects the whole list, so a caller
        // never acts on part of it.
        if (!name || (kind && *kind != name->kind)) return std::nullopt;
        kind = name->kind;
        out.indexes.insert(name->index);
    }
    if (kind) out.kind = *kind;
    return out;
}

std::optional<NamedIndexes> namedIndexSet(const TriggerModel& trigger) {
    const std::optional<TextList>* list = nullptr;
    if (const auto* a = std::get_if<AdvancedRP>(&trigger)) list = &a->on;
    if (const auto* d = std::get_if<DateRP>(&trigger)) list = &d->every;
    // Without this test an empty list would come back from parseNameList as a valid set with no
    // names.
    if (!list || absentOrEmptyList(*list)) return std::nullopt;
    return parseNameList(**list);
}

std::optional<OrdinalToken> parseOrdinalToken(std::string_view text) {
    static const Regex re("^(\\d+)?([a-zA-Z]+)$");
    const auto m = re.matchWhole(text);
    if (!m) return std::nullopt;
    OrdinalToken out;
    if (const auto digits = m->group(1)) {
        // A count beyond 64 bits does not read, as any other unreadable token.
        const auto n = parseInteger(*digits);
        if (!n) return std::nullopt;
        out.count = *n;
    }
    out.unit = std::string(*m->group(2));
    // The expression accepts any letters, so "3week" gets this far and is rejected here, while
    // "3fri" gives count 3 and unit "fri".
    if (!isDayUnit(out.unit) && !patternWeekdayName(out.unit)) return std::nullopt;
    return out;
}

DailyPatternState asDaily(const TriggerModel& trigger) {
    const TriggerPeriod p = period(trigger);
    if (p.unit != PeriodAttr::day) return {};
    return {p.count.value_or(1)};
}

WeeklyPatternState asWeekly(const TriggerModel& trigger) {
    const TriggerPeriod p = period(trigger);
    const auto names = namedIndexSet(trigger);
    if (!names && p.unit == PeriodAttr::week) return {p.count.value_or(1), {}};
    // The unit is not tested, because a date rule that lists weekdays has none. "2week" on "mon"
    // gives interval 2 with Monday set; a date rule on "mon" gives interval 1.
    if (names && names->kind == NameKind::weekday) {
        WeeklyPatternState out{p.count.value_or(1), {}};
        for (int i : names->indexes) out.weekdays[static_cast<std::size_t>(i)] = true;
        return out;
    }
    return {};
}

namespace {

// The shared reading of an advanced rule's lists by the monthly and yearly states; none when a
// token does not read (the caller then gives its default).
struct OrdinalChoice {
    int mode;
    OrdinalToken token;
};
std::optional<OrdinalChoice> ordinalChoiceFromLast(const AdvancedRP& a) {
    // Dereferences without a check: a.last must hold at least one entry, which both callers test
    // first.
    const auto token = parseOrdinalToken(*firstEntry(a.last));
    if (!token) return std::nullopt;
    return OrdinalChoice{pattern_mode::fromEnd, *token};
}

}  // namespace

MonthlyPatternState asMonthly(const TriggerModel& trigger) {
    const TriggerPeriod p = period(trigger);
    if (p.unit != PeriodAttr::month) return {};
    if (const auto* a = std::get_if<AdvancedRP>(&trigger)) {
        std::int64_t interval = p.count.value_or(1);
        // A month name replaces the count by its negated index: May has index 4 and gives -4,
        // January gives 0. Counts and names share one field this way, and triggerFromState
        // reverses it.
        if (const auto k = monthNameIndex(a->every)) interval = -*k;
        const auto firstOn = firstEntry(a->on);
        // "daily" is looked for before the last list, so it wins when both are set. After that,
        // last wins over on.
        if (firstOn == "daily") return {interval, pattern_mode::everyDay, 1, "daily", 0};
        if (firstEntry(a->last)) {
            const auto choice = ordinalChoiceFromLast(*a);
            if (!choice) return {};
            return {interval, choice->mode, choice->token.count, choice->token.unit, 0};
        }
        if (firstOn) {
            const auto token = parseOrdinalToken(*firstOn);
            if (!token) return {};
            return {interval, pattern_mode::fromStart, token->count, token->unit, 0};
        }
        // A period with neither list stands for its first day.
        return {interval, pattern_mode::fromStart, 1, "day", 0};
    }
    if (const auto* d = std::get_if<DateRP>(&trigger)) {
        // Only the first entry is read: "15" gives dayIndex 14, and a list of "1" and "15" gives
        // dayIndex 0 with the second day dropped. easyEditorPattern notices such a loss when it
        // compares the rebuilt rule.
        if (const auto first = firstEntry(d->every))
            if (const auto date = parseEveryDate(*first)) return {1, pattern_mode::fixedDate, 1, "day", date->day - 1};
    }
    return {};
}

YearlyPatternState asYearly(const TriggerModel& trigger) {
    const TriggerPeriod p = period(trigger);
    if (p.unit != PeriodAttr::year) return {};
    if (const auto* a = std::get_if<AdvancedRP>(&trigger)) {
        const std::int64_t interval = p.count.value_or(1);
        const auto firstOn = firstEntry(a->on);
        if (firstOn == "daily") return {interval, pattern_mode::everyDay, 1, "daily", 0, 0};
        if (firstEntry(a->last)) {
            const auto choice = ordinalChoiceFromLast(*a);
            if (!choice) return {};
            return {interval, choice->mode, choice->token.count, choice->token.unit, 0, 0};
        }
        if (firstOn) {
            // A date must include a month to count here: "3-5" gives monthIndex 2 and dayIndex 4.
            // A bare "15" goes on to parseOrdinalToken, which needs letters, and ends in the
            // default state.
            if (const auto date = parseEveryDate(*firstOn); date && date->month)
                return {interval, pattern_mode::fixedDate, 1, "day", *date->month - 1, date->day - 1};
            const auto token = parseOrdinalToken(*firstOn);
            if (!token) return {};
            return {interval, pattern_mode::fromStart, token->count, token->unit, 0, 0};
        }
        return {interval, pattern_mode::fromStart, 1, "day", 0, 0};
    }
    if (const auto* d = std::get_if<DateRP>(&trigger)) {
        if (const auto first = firstEntry(d->every))
            if (const auto date = parseEveryDate(*first); date && date->month)
                return {1, pattern_mode::fixedDate, 1, "day", *date->month - 1, date->day - 1};
    }
    return {};
}

WhatIfPatternState asWhatIf(const TriggerModel& trigger) {
    const auto* d = std::get_if<DependP>(&trigger);
    if (!d) return {};
    int relation = pattern_relation::when;
    std::string_view value;
    // A non-empty after is taken first, and before is looked at only without one.
    if (d->after && !d->after->empty()) {
        relation = pattern_relation::after;
        value = *d->after;
    } else if (d->before && !d->before->empty()) {
        relation = pattern_relation::before;
        value = *d->before;
    } else {
        return {d->ifValue, pattern_relation::when, 1, "day"};
    }
    // "3d" gives offset 3 and unit "d". An offset that does not read, such as "3week", keeps its
    // relation and condition but falls back to 1 day.
    if (const auto token = parseOrdinalToken(value)) return {d->ifValue, relation, token->count, token->unit};
    return {d->ifValue, relation, 1, "day"};
}

std::optional<EasyTriggerPattern> easyPattern(const TriggerModel& trigger) {
    if (std::holds_alternative<DependP>(trigger)) return EasyTriggerPattern::whatIf;
    if (const auto* a = std::get_if<AdvancedRP>(&trigger)) {
        const auto p = parsePeriod(a->every);
        if (!p) return std::nullopt;
        switch (p->unit) {
            case PeriodAttr::day: return EasyTriggerPattern::daily;
            case PeriodAttr::month: return EasyTriggerPattern::monthly;
            case PeriodAttr::year: return EasyTriggerPattern::yearly;
            case PeriodAttr::week: break;
        }
        if (absentOrEmptyList(a->on) && absentOrEmptyList(a->last)) return EasyTriggerPattern::weekly;
        // std::all_of is true for an empty range, so the emptiness test must stay in front.
        // Without it a weekly rule with only a last list would pass as weekly.
        if (!absentOrEmptyList(a->on) && std::all_of(a->on->begin(), a->on->end(), [](const std::string& e) {
                return patternWeekdayName(e);
            }))
            return EasyTriggerPattern::weekly;
        return std::nullopt;
    }
    if (const auto* d = std::get_if<DateRP>(&trigger)) {
        if (!d->every) return std::nullopt;
        // An empty list counts as daily, and testing it first also keeps front() from being called
        // on it.
        if (d->every->empty() || d->every->front() == "day") return EasyTriggerPattern::daily;
        if (std::all_of(d->every->begin(), d->every->end(), [](const std::string& e) { return patternWeekdayName(e); }))
            return EasyTriggerPattern::weekly;
        if (const auto date = parseEveryDate(d->every->front()))
            return date->month ? EasyTriggerPattern::yearly : EasyTriggerPattern::monthly;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<EasyTriggerPattern> easyEditorPattern(const TriggerModel& trigger) {
    const auto pattern = easyPattern(trigger);
    if (!pattern) return std::nullopt;
    // The start is carried over unchanged, so the comparison below turns on the rest of the rule.
    const auto& from = fromOf(trigger);
    TriggerModel rebuilt;
    switch (*pattern) {
        case EasyTriggerPattern::daily: rebuilt = triggerFromState(asDaily(trigger), from); break;
        case EasyTriggerPattern::weekly: rebuilt = triggerFromState(asWeekly(trigger), from); break;
        case EasyTriggerPattern::monthly: rebuilt = triggerFromState(asMonthly(trigger), from); break;
        case EasyTriggerPattern::yearly: rebuilt = triggerFromState(asYearly(trigger), from); break;
        case EasyTriggerPattern::whatIf: rebuilt = triggerFromState(asWhatIf(trigger), from); break;
        case EasyTriggerPattern::outOfScope: return std::nullopt;
    }
    // Anything the state cannot hold shows up as a difference. A date rule on "1" and "15" is
    // rebuilt with "1" alone, and an advanced weekly rule with an empty on list is rebuilt without
    // the list; neither equals its original, so both give none.
    if (!(rebuilt == trigger)) return std::nullopt;
    return pattern;
}

namespace {

// The counted, from-the-end and every-day modes of the monthly and yearly editors.
TriggerModel advancedOfMode(int mode, std::int64_t ordinal, const std::string& unit, const std::string& every,
                            std::optional<std::string> from) {
    // Counting from the end goes into last, the other modes into on. everyDay ignores ordinal and
    // unit and writes the "daily" that asMonthly and asYearly look for.
    if (mode == pattern_mode::fromEnd)
        return AdvancedRP{.from = std::move(from), .every = every, .last = TextList{countedToken(ordinal, unit)}};
    if (mode == pattern_mode::everyDay) return AdvancedRP{.from = std::move(from), .every = every, .on = TextList{"daily"}};
    return AdvancedRP{.from = std::move(from), .every = every, .on = TextList{countedToken(ordinal, unit)}};
}

}  // namespace

TriggerModel triggerFromState(const DailyPatternState& state, std::optional<std::string> from) {
    // Interval 1 becomes a date rule on "day", any other an advanced rule such as "3day"; asDaily
    // reads both.
    if (state.interval == 1) return DateRP{.from = std::move(from), .every = TextList{"day"}};
    return AdvancedRP{.from = std::move(from), .every = countedToken(state.interval, "day")};
}

TriggerModel triggerFromState(const WeeklyPatternState& state, std::optional<std::string> from) {
    TextList days;
    // Days are written Monday first. A rule that lists Wednesday before Monday is therefore
    // rebuilt in another order and is not equal to its original in easyEditorPattern.
    for (int i = 0; i < 7; ++i)
        if (state.weekdays[static_cast<std::size_t>(i)]) days.emplace_back(shortWeekdayToken(i));
    const std::string every = countedToken(state.interval, "week");
    // Without days even interval 1 needs an advanced rule, since easyPattern takes a date rule
    // with an empty list for daily.
    if (days.empty()) return AdvancedRP{.from = std::move(from), .every = every};
    if (state.interval == 1) return DateRP{.from = std::move(from), .every = std::move(days)};
    return AdvancedRP{.from = std::move(from), .every = every, .on = std::move(days)};
}

TriggerModel triggerFromState(const MonthlyPatternState& state, std::optional<std::string> from) {
    // The interval is dropped, because a date rule on a day number repeats every month.
    if (state.mode == pattern_mode::fixedDate)
        return DateRP{.from = std::move(from), .every = TextList{std::to_string(state.dayIndex + 1)}};
    // Only -11 to 0 name a month; the editors never produce anything below that.
    const std::string every = state.interval <= 0 && state.interval >= -11
                                  ? std::string(shortMonthToken(static_cast<int>(-state.interval)))
                                  : countedToken(state.interval, "month");
    return advancedOfMode(state.mode, state.ordinal, state.unit, every, std::move(from));
}

TriggerModel triggerFromState(const YearlyPatternState& state, std::optional<std::string> from) {
    const std::string every = countedToken(state.interval, "year");
    if (state.mode == pattern_mode::fixedDate) {
        std::string date = std::to_string(state.monthIndex + 1) + "-" + std::to_string(state.dayIndex + 1);
        // Interval 1 with monthIndex 2 and dayIndex 4 gives a date rule on "3-5"; interval 2 gives
        // "2year" with "3-5" in on.
        if (state.interval < 2) return DateRP{.from = std::move(from), .every = TextList{std::move(date)}};
        return AdvancedRP{.from = std::move(from), .every = every, .on = TextList{std::move(date)}};
    }
    return advancedOfMode(state.mode, state.ordinal, state.unit, every, std::move(from));
}

TriggerModel triggerFromState(const WhatIfPatternState& state, std::optional<std::string> from) {
    DependP out{.from = std::move(from), .ifValue = state.condition};
    if (state.relation == pattern_relation::after) out.after = countedToken(state.offset, state.unit);
    if (state.relation == pattern_relation::before) out.before = countedToken(state.offset, state.unit);
    return out;
}

const std::optional<std::string>& fromOf(const TriggerModel& trigger) {
    // The explicit return type keeps this a reference into the trigger instead of a copy, so the
    // trigger must outlive it. Each alternative of TriggerModel needs a from member of this type.
    return std::visit([](const auto& t) -> const std::optional<std::string>& { return t.from; }, trigger);
}

TriggerModel withFrom(TriggerModel trigger, std::optional<std::string> from) {
    std::visit([&](auto& t) { t.from = std::move(from); }, trigger);
    return trigger;
}

TriggerModel fromEasyPattern(EasyTriggerPattern pattern, const CivilDate& date) {
    switch (pattern) {
        case EasyTriggerPattern::daily: return DateRP{.from = formatDate(date), .every = TextList{"day"}};
        case EasyTriggerPattern::weekly:
            return DateRP{.from = formatDate(date), .every = TextList{std::string(shortWeekdayToken(date.weekday() - 1))}};
        // The start is written no finer than the period. For 2024-05-10 the monthly rule repeats
        // on "10" and starts with that year and month; the yearly one repeats on "5-10" and starts
        // with the year.
        case EasyTriggerPattern::monthly:
            return DateRP{.from = formatYearMonth(date), .every = TextList{std::to_string(date.day)}};
        case EasyTriggerPattern::yearly:
            return DateRP{.from = formatYear(date),
                          .every = TextList{std::to_string(date.month) + "-" + std::to_string(date.day)}};
        case EasyTriggerPattern::whatIf: return DependP{.from = formatDate(date), .ifValue = ""};
        case EasyTriggerPattern::outOfScope: break;
    }
    return DateRP{.from = formatDate(date), .every = TextList{"28"}};
}

TriggerModel secondExample(EasyTriggerPattern pattern, const CivilDate& date) {
    // weekday() counts from 1 for Monday and the tokens from 0, hence the subtraction. The weekly
    // and monthly examples follow the given date, the others are fixed.
    const std::string weekday(shortWeekdayToken(date.weekday() - 1));
    switch (pattern) {
        // None of these rules has a start, so their descriptions carry no suffix, even this one,
        // which would show a start of any date.
        case EasyTriggerPattern::daily: return AdvancedRP{.every = "3day"};
        case EasyTriggerPattern::weekly: return AdvancedRP{.every = "2week", .on = TextList{weekday}};
        case EasyTriggerPattern::monthly: return AdvancedRP{.every = "month", .last = TextList{weekday}};
        case EasyTriggerPattern::yearly: return AdvancedRP{.every = "year", .last = TextList{"10day"}};
        case EasyTriggerPattern::whatIf: return DependP{.ifValue = "", .before = "3d"};
        case EasyTriggerPattern::outOfScope: break;
    }
    return DateRP{.every = TextList{"28"}};
}

}  // namespace ksv
