// The easy patterns of the trigger editors: which pattern a rule is, the state it reads as
// (defaults after an unreadable token), the rule a state writes back, which rules may open in an
// easy editor at all, and the fresh rules of the add menu.
#include <gtest/gtest.h>

#include <variant>

#include "engine/trigger_patterns.hpp"
#include "model/trigger_validation.hpp"

using namespace ksv;

namespace {

using AnyState = std::variant<DailyPatternState, WeeklyPatternState, MonthlyPatternState, YearlyPatternState,
                              WhatIfPatternState>;

// Reads the rule with the function that belongs to the state type held in kind; the values inside
// kind are ignored. The tests pass a row's expected or original state here, so that state's type
// chooses the reader. This is how a weekly rule can be put through asDaily to check that it gives
// the daily default.
AnyState stateAs(const AnyState& kind, const TriggerModel& t) {
    // The return type is spelled out because std::visit needs one result type for all
    // alternatives, while the branches produce different state types.
    return std::visit(
        [&](const auto& s) -> AnyState {
            using S = std::remove_cvref_t<decltype(s)>;
            // S has const and the reference stripped. Without that no is_same test would match,
            // and every rule would go to asWhatIf. The last branch has no test of its own, so a
            // state type newly added to AnyState would also land there unless it gets a branch.
            if constexpr (std::is_same_v<S, DailyPatternState>) return asDaily(t);
            else if constexpr (std::is_same_v<S, WeeklyPatternState>) return asWeekly(t);
            else if constexpr (std::is_same_v<S, MonthlyPatternState>) return asMonthly(t);
            else if constexpr (std::is_same_v<S, YearlyPatternState>) return asYearly(t);
            else return asWhatIf(t);
        },
        kind);
}

// Writes the held state back as a rule, with triggerFromState resolved for the concrete state
// type. The start is handed on as given, and nullopt asks for a rule without one.
TriggerModel triggerOf(const AnyState& state, std::optional<std::string> from) {
    return std::visit([&](const auto& s) { return triggerFromState(s, from); }, state);
}

// Days are zero-based from Monday, so weekly(2, {0, 2}) is every two weeks on Mon and Wed, and 6
// is Sunday. The indexes are not range-checked here; callers must stay within 0 to 6.
WeeklyPatternState weekly(std::int64_t interval, std::initializer_list<int> days) {
    // The empty braces start every weekday at false, so only the days listed are switched on.
    WeeklyPatternState s{interval, {}};
    for (int d : days) s.weekdays[static_cast<std::size_t>(d)] = true;
    return s;
}

// Turns a rule into its JSON text, so that two rules are compared by content and a failed check
// prints both in readable form.
std::string text(const TriggerModel& t) { return toJson(t).dump(); }

}  // namespace

// Catches a misread rule: wrong interval, the wrong list entry winning, or a failed token that
// keeps a half-read state instead of the default.
TEST(TriggerPatternsTest, RulesReadAsPatternStates) {
    struct Case {
        const char* what;
        TriggerModel trigger;
        // Also selects the reader, through stateAs. Unreadable input is not treated alike by all
        // of them: weekly keeps interval 2 when only the name is unknown and falls to interval 10
        // when the rule is not weekly at all, while monthly drops even a readable interval, so 3m
        // with the token "first" becomes interval 1.
        AnyState expected;
    };
    // In the monthly and yearly states the second number says how the day is chosen: 1 counts from
    // the start (on), -1 from the end (last), 2 is a fixed day or date, 3 is every day. Months and
    // days are stored zero-based, so 15 becomes 14 and 3-15 becomes 2 and 14. A monthly interval
    // of zero or below is a named month, the negated month index: Mar is -2, December is -11 and
    // Jan is 0.
    const Case cases[] = {
        {"daily every day", DateRP{.every = TextList{"day"}}, DailyPatternState{1}},
        {"daily every 3d", AdvancedRP{.every = "3d"}, DailyPatternState{3}},
        {"daily of a weekly rule is the default", AdvancedRP{.every = "2w"}, DailyPatternState{1}},
        {"weekly 2w on Mon, Wed", AdvancedRP{.every = "2w", .on = TextList{"Mon", "Wed"}}, weekly(2, {0, 2})},
        {"weekly DateRP Sat", DateRP{.every = TextList{"Sat"}}, weekly(1, {5})},
        {"weekly full names", DateRP{.every = TextList{"Sunday", "Tues"}}, weekly(1, {1, 6})},
        {"weekly mixed name kinds", AdvancedRP{.every = "2w", .on = TextList{"Mon", "Jan"}}, weekly(2, {})},
        {"weekly unknown name", AdvancedRP{.every = "2w", .on = TextList{"Funday"}}, weekly(2, {})},
        {"weekly of a day of month is the default", DateRP{.every = TextList{"15"}}, weekly(10, {})},
        {"monthly DateRP 15", DateRP{.every = TextList{"15"}}, MonthlyPatternState{1, 2, 1, "day", 14}},
        {"monthly of a yearly date is the default", DateRP{.every = TextList{"3-15"}}, MonthlyPatternState{}},
        {"monthly last wins over on", AdvancedRP{.every = "3m", .on = TextList{"2Mon"}, .last = TextList{"1d"}},
         MonthlyPatternState{3, -1, 1, "d", 0}},
        {"monthly named month", AdvancedRP{.every = "Mar", .on = TextList{"Mon"}}, MonthlyPatternState{-2, 1, 1, "Mon", 0}},
        {"monthly full month name", AdvancedRP{.every = "December"}, MonthlyPatternState{-11, 1, 1, "day", 0}},
        {"monthly every day", AdvancedRP{.every = "1m", .on = TextList{"daily"}}, MonthlyPatternState{1, 3, 1, "daily", 0}},
        {"monthly failed token resets the interval", AdvancedRP{.every = "3m", .on = TextList{"first"}},
         MonthlyPatternState{1, 1, 1, "day", 0}},
        {"monthly failed last token", AdvancedRP{.every = "3m", .last = TextList{"x1"}}, MonthlyPatternState{}},
        {"yearly last 10day", AdvancedRP{.every = "1y", .last = TextList{"10day"}},
         YearlyPatternState{1, -1, 10, "day", 0, 0}},
        {"yearly DateRP 3-15", DateRP{.every = TextList{"3-15"}}, YearlyPatternState{1, 2, 1, "day", 2, 14}},
        {"yearly on a month-day", AdvancedRP{.every = "3year", .on = TextList{"2-29"}},
         YearlyPatternState{3, 2, 1, "day", 1, 28}},
        {"yearly counted on", AdvancedRP{.every = "2y", .on = TextList{"74day"}}, YearlyPatternState{2, 1, 74, "day", 0, 0}},
        {"yearly of a monthly rule is the default", AdvancedRP{.every = "2m"}, YearlyPatternState{}},
        {"what-if after wins over before", DependP{.ifValue = "run", .after = "2d", .before = "1d"},
         WhatIfPatternState{"run", 1, 2, "d"}},
        {"what-if unreadable offset", DependP{.ifValue = "run", .after = "soon"}, WhatIfPatternState{"run", 1, 1, "day"}},
        {"what-if before", DependP{.ifValue = "a and b", .before = "3Fri"}, WhatIfPatternState{"a and b", -1, 3, "Fri"}},
        {"what-if empty shifts", DependP{.ifValue = "run", .after = "", .before = ""}, WhatIfPatternState{"run", 0, 1, "day"}},
        {"what-if of another kind", DateRP{.every = TextList{"day"}}, WhatIfPatternState{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Variants are equal only if they hold the same alternative with equal values. A failure
        // reports just that the comparison was false, so the trace above is what identifies the
        // row.
        EXPECT_TRUE(stateAs(c.expected, c.trigger) == c.expected);
    }
}

// Catches wrong small readings the states are built from: periods of date rules, ordinal tokens
// and name lists.
TEST(TriggerPatternsTest, PeriodsTokensAndNameLists) {
    struct PeriodCase {
        TriggerModel trigger;
        TriggerPeriod expected;
    };
    // A date rule always counts 1 in these rows, and its unit comes from the first entry of every:
    // 12-31 followed by day reads as year. A weekday such as Mon gives no unit here, although
    // easyPattern still classes such a rule as weekly. Where an advanced rule's text cannot be
    // read, both parts are absent, not just the unit.
    const PeriodCase periods[] = {
        {DateRP{}, {1, std::nullopt}},
        {DateRP{.every = TextList{}}, {1, std::nullopt}},
        {DateRP{.every = TextList{"day"}}, {1, PeriodAttr::day}},
        {DateRP{.every = TextList{"12-31", "day"}}, {1, PeriodAttr::year}},
        {DateRP{.every = TextList{"31"}}, {1, PeriodAttr::month}},
        {DateRP{.every = TextList{"Mon"}}, {1, std::nullopt}},
        {AdvancedRP{.every = "5weeks"}, {5, PeriodAttr::week}},
        {AdvancedRP{.every = "often"}, {std::nullopt, std::nullopt}},
        {DependP{.ifValue = "x"}, {std::nullopt, std::nullopt}},
        {DynCheckP{}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : periods) {
        SCOPED_TRACE(text(c.trigger));
        EXPECT_EQ(period(c.trigger), c.expected);
    }

    struct TokenCase {
        const char* text;
        std::optional<OrdinalToken> expected;
    };
    // A missing count means 1, so "d" reads as 1 and "d". The unit is kept as written, "days" not
    // being shortened to "day". Case and spacing matter: 3Mon is read but 2mon and "3 Mon" are
    // not. The twenty-digit count does not fit a 64-bit integer and must be refused, not wrapped
    // into some smaller number.
    const TokenCase tokens[] = {
        {"3Mon", OrdinalToken{3, "Mon"}}, {"d", OrdinalToken{1, "d"}},          {"10days", OrdinalToken{10, "days"}},
        {"2Friday", OrdinalToken{2, "Friday"}}, {"2mon", std::nullopt},         {"first", std::nullopt},
        {"3 Mon", std::nullopt},                {"", std::nullopt},             {"99999999999999999999d", std::nullopt},
    };
    for (const auto& c : tokens) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseOrdinalToken(c.text), c.expected);
    }

    // Indexes are zero-based, and short and full names may be mixed within a kind. The kind has to
    // travel with them, since 0 alone could be January or Monday.
    EXPECT_EQ(namedIndexSet(AdvancedRP{.every = "1w", .on = TextList{"Jan", "March"}}),
              (NamedIndexes{{0, 2}, NameKind::month}));
    // Two spellings of one day collapse into a single index, 6.
    EXPECT_EQ(namedIndexSet(DateRP{.every = TextList{"Sun", "Sunday"}}), (NamedIndexes{{6}, NameKind::weekday}));
    EXPECT_EQ(namedIndexSet(DateRP{.on = TextList{"Mon"}}), std::nullopt);  // a date rule's `on` is not read
    // An empty list yields no value at all, not a set with nothing in it.
    EXPECT_EQ(namedIndexSet(AdvancedRP{.every = "1w", .on = TextList{}}), std::nullopt);
    // The condition text of a depend rule is free text, so a condition that happens to read "Mon"
    // is not taken for a weekday.
    EXPECT_EQ(namedIndexSet(DependP{.ifValue = "Mon"}), std::nullopt);
}

// Catches a wrong classification and, above all, an easy editor offered for a rule it cannot
// hold, which would drop `last`, extra `on` entries or a second shift on the first touch.
TEST(TriggerPatternsTest, EasyPatternAndTheEasyEditorOffered) {
    using P = EasyTriggerPattern;
    struct Case {
        const char* what;
        TriggerModel trigger;
        // What the rule is classed as. This is the looser answer: a rule can belong to a pattern
        // and still hold more than that pattern's state can store.
        std::optional<P> pattern;
        // The editor that may open on the rule, or none. Where a row has one, it is the same as
        // its pattern; nullopt beside a pattern means that saving from the editor would change the
        // rule.
        std::optional<P> editor;
    };
    // The refused rows show what each state has no room for. A weekly state holds an interval and
    // weekday flags, so Fri, Mon would be written back as Mon, Fri, and an extra last would be
    // lost. A monthly state holds one choice of day, so 15 and 20 cannot both stay. A what-if
    // state holds one shift, not after and before together. Unreadable tokens such as "whatever"
    // or "soon" are refused too, because reading them gives a default that would replace the text.
    const Case cases[] = {
        {"date rule every day", DateRP{.from = "2026-03-01", .every = TextList{"day"}}, P::daily, P::daily},
        {"date rule empty every", DateRP{.every = TextList{}}, P::daily, std::nullopt},
        {"date rule Mon, Fri", DateRP{.every = TextList{"Mon", "Fri"}}, P::weekly, P::weekly},
        {"date rule Fri, Mon (order lost)", DateRP{.every = TextList{"Fri", "Mon"}}, P::weekly, std::nullopt},
        {"date rule with an on list", DateRP{.every = TextList{"Mon"}, .on = TextList{"Fri"}}, P::weekly, std::nullopt},
        {"date rule 15", DateRP{.every = TextList{"15"}}, P::monthly, P::monthly},
        {"date rule 15 and 20", DateRP{.every = TextList{"15", "20"}}, P::monthly, std::nullopt},
        {"date rule 3-15", DateRP{.every = TextList{"3-15"}}, P::yearly, P::yearly},
        {"date rule Jan", DateRP{.every = TextList{"Jan"}}, std::nullopt, std::nullopt},
        {"date rule without every", DateRP{.on = TextList{"Mon"}}, std::nullopt, std::nullopt},
        {"advanced 2week on Mon last 1day", AdvancedRP{.every = "2week", .on = TextList{"Mon"}, .last = TextList{"1day"}},
         P::weekly, std::nullopt},
        {"advanced 2week on Mon", AdvancedRP{.every = "2week", .on = TextList{"Mon"}}, P::weekly, P::weekly},
        {"advanced 2week only last", AdvancedRP{.every = "2week", .last = TextList{"1day"}}, std::nullopt, std::nullopt},
        {"advanced 1week alone", AdvancedRP{.from = "2026-01-05", .every = "1week"}, P::weekly, P::weekly},
        {"advanced 3month on anything", AdvancedRP{.every = "3month", .on = TextList{"whatever"}}, P::monthly,
         std::nullopt},
        {"advanced 3month last 1day", AdvancedRP{.every = "3month", .last = TextList{"1day"}}, P::monthly, P::monthly},
        {"advanced 3month on two entries", AdvancedRP{.every = "3month", .on = TextList{"1Mon", "3Mon"}}, P::monthly,
         std::nullopt},
        {"advanced Mar on 3Mon", AdvancedRP{.every = "Mar", .on = TextList{"3Mon"}}, P::monthly, P::monthly},
        {"advanced 2day", AdvancedRP{.every = "2day"}, P::daily, P::daily},
        {"advanced 2day with on", AdvancedRP{.every = "2day", .on = TextList{"Mon"}}, P::daily, std::nullopt},
        {"advanced 3year on 2-29", AdvancedRP{.every = "3year", .on = TextList{"2-29"}}, P::yearly, P::yearly},
        {"advanced unreadable period", AdvancedRP{.every = "often"}, std::nullopt, std::nullopt},
        {"depend after 2day", DependP{.ifValue = "run", .after = "2day"}, P::whatIf, P::whatIf},
        {"depend after and before", DependP{.ifValue = "run", .after = "2day", .before = "1day"}, P::whatIf,
         std::nullopt},
        {"depend unreadable offset", DependP{.ifValue = "run", .after = "soon"}, P::whatIf, std::nullopt},
        {"dynamic check", DynCheckP{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(easyPattern(c.trigger), c.pattern);
        EXPECT_EQ(easyEditorPattern(c.trigger), c.editor);
    }
}

// Catches a state written back as the wrong rule (kind, tokens, lost start) and a state that does
// not survive the way there and back.
TEST(TriggerPatternsTest, StatesWriteRulesThatReadBackAsTheSameState) {
    struct Case {
        const char* what;
        // Fields that the chosen mode does not use must hold the reader's defaults, such as count
        // 1 and "day" beside a fixed day. They are not written into the rule, so other values
        // could not come back and the comparison below would fail.
        AnyState state;
        TriggerModel expected;  // with the start "2026-03-01"
    };
    const std::string from = "2026-03-01";
    // Interval 1 gives a date rule where that form can say it, otherwise an advanced one: weekly
    // with no day has nothing to list and becomes "1week", and counted or last days need on or
    // last. Zero-based values are shifted back when written, 14 to 15, and 1 with 28 to 2-29,
    // while month -2 becomes Mar. Counts are written out even when they are 1, as in 1Sat, and
    // weekdays use the forms Tues and Thur.
    const Case cases[] = {
        {"daily 1", DailyPatternState{1}, DateRP{.from = from, .every = TextList{"day"}}},
        {"daily 2", DailyPatternState{2}, AdvancedRP{.from = from, .every = "2day"}},
        {"weekly 1 Sunday", weekly(1, {6}), DateRP{.from = from, .every = TextList{"Sun"}}},
        {"weekly 1 no day", weekly(1, {}), AdvancedRP{.from = from, .every = "1week"}},
        {"weekly 3 Tue Thu", weekly(3, {1, 3}), AdvancedRP{.from = from, .every = "3week", .on = TextList{"Tues", "Thur"}}},
        {"monthly March 3Mon", MonthlyPatternState{-2, 1, 3, "Mon", 0}, AdvancedRP{.from = from, .every = "Mar", .on = TextList{"3Mon"}}},
        {"monthly fixed day", MonthlyPatternState{1, 2, 1, "day", 14}, DateRP{.from = from, .every = TextList{"15"}}},
        {"monthly last 2Fri", MonthlyPatternState{1, -1, 2, "Fri", 0}, AdvancedRP{.from = from, .every = "1month", .last = TextList{"2Fri"}}},
        {"monthly every day of January", MonthlyPatternState{0, 3, 1, "daily", 0}, AdvancedRP{.from = from, .every = "Jan", .on = TextList{"daily"}}},
        {"yearly 2-29", YearlyPatternState{1, 2, 1, "day", 1, 28}, DateRP{.from = from, .every = TextList{"2-29"}}},
        {"yearly 3 years 2-29", YearlyPatternState{3, 2, 1, "day", 1, 28}, AdvancedRP{.from = from, .every = "3year", .on = TextList{"2-29"}}},
        {"yearly 74th day", YearlyPatternState{1, 1, 74, "day", 0, 0}, AdvancedRP{.from = from, .every = "1year", .on = TextList{"74day"}}},
        {"yearly last 10day", YearlyPatternState{2, -1, 10, "day", 0, 0}, AdvancedRP{.from = from, .every = "2year", .last = TextList{"10day"}}},
        {"yearly every day", YearlyPatternState{1, 3, 1, "daily", 0, 0}, AdvancedRP{.from = from, .every = "1year", .on = TextList{"daily"}}},
        {"what-if when", WhatIfPatternState{"run", 0, 1, "day"}, DependP{.from = from, .ifValue = "run"}},
        {"what-if after", WhatIfPatternState{"run", 1, 2, "day"}, DependP{.from = from, .ifValue = "run", .after = "2day"}},
        {"what-if before", WhatIfPatternState{"run", -1, 1, "Sat"}, DependP{.from = from, .ifValue = "run", .before = "1Sat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TriggerModel written = triggerOf(c.state, from);
        EXPECT_EQ(text(written), text(c.expected));
        // The original state picks the reader, so this checks the values that come back and not
        // whether the rule would be classed as that pattern.
        EXPECT_TRUE(stateAs(c.state, written) == c.state);
        // What an easy editor saves must be open to an easy editor again; otherwise one save would
        // shut the user out of it. Only the presence of an editor is checked, not which one.
        EXPECT_TRUE(easyEditorPattern(written).has_value());
        // Without a start the rule must stay without one, with no date such as today's filled in.
        EXPECT_EQ(fromOf(triggerOf(c.state, std::nullopt)), std::nullopt);
    }
}

// Catches wrong fresh rules of the add menu (weekday token, start forms), the examples' second
// rules, and the date texts they are built from.
TEST(TriggerPatternsTest, FreshRulesAndDateTexts) {
    using P = EasyTriggerPattern;
    const CivilDate saturday{2026, 3, 7};
    // The second weekday is here for its token: Tuesday is written Tues, with four letters, so
    // cutting the name to three would pass for Saturday and fail here.
    const CivilDate tuesday{2026, 3, 3};
    struct Case {
        const char* what;
        // Worked out while the table is being built, before the loop sets any trace, so an
        // exception thrown here would end the test without naming a row.
        TriggerModel got;
        TriggerModel expected;
    };
    // The start is as precise as the pattern: a full date for daily, weekly and what-if, 2026-03
    // for monthly and 2026 for yearly. Days are not padded, so the 5th is "5". The second examples
    // carry no start. The out-of-scope rule has the fixed day 28, which does not follow from the
    // 7th passed in.
    const Case cases[] = {
        {"daily", fromEasyPattern(P::daily, saturday), DateRP{.from = "2026-03-07", .every = TextList{"day"}}},
        {"weekly on a Saturday", fromEasyPattern(P::weekly, saturday), DateRP{.from = "2026-03-07", .every = TextList{"Sat"}}},
        {"weekly on a Tuesday", fromEasyPattern(P::weekly, tuesday), DateRP{.from = "2026-03-03", .every = TextList{"Tues"}}},
        {"monthly", fromEasyPattern(P::monthly, CivilDate{2026, 3, 5}), DateRP{.from = "2026-03", .every = TextList{"5"}}},
        {"yearly", fromEasyPattern(P::yearly, CivilDate{2026, 3, 5}), DateRP{.from = "2026", .every = TextList{"3-5"}}},
        {"what-if", fromEasyPattern(P::whatIf, saturday), DependP{.from = "2026-03-07", .ifValue = ""}},
        {"out of scope", fromEasyPattern(P::outOfScope, saturday), DateRP{.from = "2026-03-07", .every = TextList{"28"}}},
        {"second daily", secondExample(P::daily, saturday), AdvancedRP{.every = "3day"}},
        {"second weekly", secondExample(P::weekly, tuesday), AdvancedRP{.every = "2week", .on = TextList{"Tues"}}},
        {"second monthly", secondExample(P::monthly, saturday), AdvancedRP{.every = "month", .last = TextList{"Sat"}}},
        {"second yearly", secondExample(P::yearly, saturday), AdvancedRP{.every = "year", .last = TextList{"10day"}}},
        {"second what-if", secondExample(P::whatIf, saturday), DependP{.ifValue = "", .before = "3d"}},
        {"second out of scope", secondExample(P::outOfScope, saturday), DateRP{.every = TextList{"28"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(c.got), text(c.expected));
    }
    // outOfScope is left out because its fresh rule is a date rule with a single day of the month,
    // the shape that opens the monthly editor, so it could not come back as itself.
    for (const P p : {P::daily, P::weekly, P::monthly, P::yearly, P::whatIf}) {
        SCOPED_TRACE(std::string(enumName(p)));
        EXPECT_EQ(easyEditorPattern(fromEasyPattern(p, saturday)), p);  // the menu's rule opens its own editor
    }

    // The month is padded to two digits but the year is not padded to four: year 999 gives
    // "999-01".
    EXPECT_EQ(formatYearMonth(CivilDate{999, 1, 5}), "999-01");
    EXPECT_EQ(formatYear(CivilDate{999, 1, 5}), "999");
    EXPECT_EQ(formatYearMonth(CivilDate{2026, 11, 30}), "2026-11");
    struct AfterCase {
        CivilDate a, b;
        bool after;
    };
    // The pairs make the year decide before the month and the month before the day. 1 April is
    // after 31 March despite the smaller day, and 31 December 2025 is not after 1 January 2026
    // despite the larger month and day. Equal dates are not after each other, which is why a start
    // of today counts as begun.
    const AfterCase afters[] = {
        {{2026, 3, 5}, {2026, 3, 5}, false}, {{2026, 3, 6}, {2026, 3, 5}, true}, {{2026, 4, 1}, {2026, 3, 31}, true},
        {{2027, 1, 1}, {2026, 12, 31}, true}, {{2025, 12, 31}, {2026, 1, 1}, false}, {{2026, 2, 28}, {2026, 3, 1}, false},
    };
    for (const auto& c : afters) EXPECT_EQ(isDateAfter(c.a, c.b), c.after);
}
