// Trigger validation: each kind's messages in order, the value grammar behind them, the
// editor's weekly check, periods and dates.
#include <gtest/gtest.h>

#include "model/trigger_validation.hpp"

using namespace ksv;

namespace {

using Messages = std::vector<std::string>;

// No default for "every", so each case has to state it. An absent list (std::nullopt) differs from
// a present one: giving neither earns the "either" message, giving both earns the "cannot both"
// one. "from" stays unset.
DateRP dateRP(std::optional<TextList> every, std::optional<TextList> on = std::nullopt) {
    DateRP t;
    t.every = std::move(every);
    t.on = std::move(on);
    return t;
}

// The optional arguments run on, last, from, while messages come out as from, every, on, last. A
// case that sets only a start date must therefore pass std::nullopt twice first, or its date would
// land in a day list.
AdvancedRP advanced(std::string every, std::optional<TextList> on = std::nullopt, std::optional<TextList> last = std::nullopt,
                    std::optional<std::string> from = std::nullopt) {
    AdvancedRP t;
    t.every = std::move(every);
    t.on = std::move(on);
    t.last = std::move(last);
    t.from = std::move(from);
    return t;
}

// Positional order matters here: depend("gym", "2d", "Sun") sets after to "2d" and before to
// "Sun". An omitted shift is absent and passes, whereas "" is present and gets its own message.
DependP depend(std::string ifValue, std::optional<std::string> after = std::nullopt,
               std::optional<std::string> before = std::nullopt) {
    DependP t;
    t.ifValue = std::move(ifValue);
    t.after = std::move(after);
    t.before = std::move(before);
    return t;
}

// Only the check name is set. The other fields of "ask" keep their defaults, and the known name
// still has to validate without messages, so those defaults must not produce any.
DynCheckP check(std::string about) {
    DynCheckP t;
    t.ask.about = std::move(about);
    return t;
}

// The quotation marks around the keys are part of the message, and the tests compare the whole
// text, so any change of wording in the validator has to be made here too.
const char* const kNeitherList = "either \"every\" or \"on\" must be specified";
const char* const kBothLists = "\"every\" and \"on\" cannot both be specified";

}  // namespace

// Date rules: exactly one of the lists, each entry a date value; an empty entry is reported once
// and hides the per-entry messages of both lists.
TEST(TriggerValidationTest, DateRules) {
    // The accepted and refused rows mark the edges of the value grammar. Spelling and case are
    // exact: "Sep" and "September" pass, "sept" and "mon" do not. "31" passes as a day and "32"
    // fails. The lunar prefix takes a day or a month-day, but not a full date with a year, nor
    // nothing at all.
    struct Case {
        const char* what;
        // Held as the union, so validate has to choose the rules from the kind inside it, as it
        // does for a trigger read from JSON.
        TriggerModel trigger;
        // The complete expected result in order; an empty list means the trigger is valid.
        Messages messages;
    } cases[] = {
        {"day", dateRP(TextList{"day"}), {}},
        {"neither", dateRP(std::nullopt), {kNeitherList}},
        {"one bad entry", dateRP(TextList{"Mon", "Funday"}), {"\"Funday\" is not a valid date value"}},
        {"two bad entries", dateRP(TextList{"x", "Mon", "y"}),
         {"\"x\" is not a valid date value", "\"y\" is not a valid date value"}},
        {"empty text", dateRP(TextList{"", "Funday"}), {"\"every\" must not contain empty strings"}},
        {"both", dateRP(TextList{"day"}, TextList{"3"}), {kBothLists}},
        {"both with bad entries", dateRP(TextList{"x"}, TextList{"y"}),
         {kBothLists, "\"x\" is not a valid date value", "\"y\" is not a valid date value"}},
        {"empty in every hides on", dateRP(TextList{""}, TextList{"y"}),
         {kBothLists, "\"every\" must not contain empty strings"}},
        {"empty in on", dateRP(std::nullopt, TextList{"", ""}), {"\"on\" must not contain empty strings"}},
        {"every value kind", dateRP(std::nullopt, TextList{"农历8-15", "清明", "12-25", "2026-01-01", "Sep", "September",
                                                           "Sunday", "Tues", "31", "农历 4-5 闰", "农历15"}),
         {}},
        {"not date values", dateRP(std::nullopt, TextList{"32", "13-01", "0999-01-01", "2026-13-01", "农历", "农历32",
                                                          "农历2026-01-01", "mon", "sept", "2Mon", "Day"}),
         {"\"32\" is not a valid date value", "\"13-01\" is not a valid date value",
          "\"0999-01-01\" is not a valid date value", "\"2026-13-01\" is not a valid date value",
          "\"农历\" is not a valid date value", "\"农历32\" is not a valid date value",
          "\"农历2026-01-01\" is not a valid date value", "\"mon\" is not a valid date value",
          "\"sept\" is not a valid date value", "\"2Mon\" is not a valid date value", "\"Day\" is not a valid date value"}},
    };
    // Comparing whole vectors makes a missing, extra or swapped message fail. For every {"x"} with
    // on {"y"} the result is three messages: the one about both lists, then "x", then "y". Two
    // empty entries in "on" still give one message.
    for (const auto& c : cases) EXPECT_EQ(validate(c.trigger), c.messages) << c.what;
}

// Period rules: a start date that reads, a period value, and day lists where the first bad
// entry stops the check; month-day values only with a yearly period.
TEST(TriggerValidationTest, PeriodRules) {
    // A bare "month" or a month name is a period, but "week" needs its count, as in "1week".
    // "2Years" counts as yearly, so "12-25" is allowed in its "on" list; under "month" the same
    // value is refused.
    struct Case {
        const char* what;
        TriggerModel trigger;
        Messages messages;
    } cases[] = {
        {"month", advanced("month", TextList{"1Mon"}, TextList{"1d"}), {}},
        {"yearly month-day", advanced("year", TextList{"12-25"}), {}},
        {"counted yearly", advanced("2Years", TextList{"12-25", "daily"}), {}},
        {"monthly month-day", advanced("month", TextList{"12-25"}), {"\"on\" must be a valid day value"}},
        {"capital Month", advanced("Month"), {"\"every\" must be a valid period value"}},
        {"zero", advanced("0d"), {"\"every\" must be a valid period value"}},
        {"huge count", advanced("99999999999999999999d"), {"\"every\" must be a valid period value"}},
        {"2Weeks", advanced("2Weeks"), {}},
        {"a bare unit needs a count", advanced("week"), {"\"every\" must be a valid period value"}},
        {"month name", advanced("Mar"), {}},
        {"empty on", advanced("month", TextList{}), {"\"on\" must not be an empty list"}},
        {"empty text in last", advanced("month", std::nullopt, TextList{"1d", ""}), {"\"last\" must not contain empty strings"}},
        {"first bad entry only", advanced("1week", TextList{"Mon", "x", "y"}, TextList{"z"}),
         {"\"on\" must be a valid day value", "\"last\" must be a valid day value"}},
        {"day values", advanced("1week", TextList{"Mon", "3d", "2Day", "2Tues", "Friday", "3Sunday", "daily"}), {}},
        {"daily is not a last value", advanced("1week", std::nullopt, TextList{"daily"}),
         {"\"last\" must be a valid day value"}},
        {"bad month", advanced("month", std::nullopt, std::nullopt, "2026-13-01"), {"\"from\" must be a valid date"}},
        {"small year", advanced("month", std::nullopt, std::nullopt, "0999-01-01"), {"\"from\" must be a valid date"}},
        {"29 February of a common year", advanced("month", std::nullopt, std::nullopt, "2026-02-29"), {}},
        {"31 April", advanced("month", std::nullopt, std::nullopt, "2026-04-31"), {"\"from\" must be a valid date"}},
        {"empty from", advanced("month", std::nullopt, std::nullopt, ""), {"\"from\" must not be an empty string"}},
        {"good from", advanced("month", std::nullopt, std::nullopt, "2026-03"), {}},
        {"all wrong", advanced("x", TextList{}, TextList{"?"}, "soon"),
         {"\"from\" must be a valid date", "\"every\" must be a valid period value", "\"on\" must not be an empty list",
          "\"last\" must be a valid day value"}},
    };
    // Stopping at the first bad entry applies per list: on {"Mon", "x", "y"} yields one message
    // for "x", and last {"z"} still yields its own, two in total.
    for (const auto& c : cases) EXPECT_EQ(validate(c.trigger), c.messages) << c.what;
}

// Tag rules and dynamic checks: empty values, shifts that are time/day values (full weekday
// names are not), and only known check names.
TEST(TriggerValidationTest, TagRulesAndChecks) {
    // Shifts have a grammar of their own: "2Mon" is fine here although the date rules refuse it,
    // and "Sun" passes while "Monday" does not.
    struct Case {
        const char* what;
        TriggerModel trigger;
        Messages messages;
    } cases[] = {
        {"plain", depend("gym"), {}},
        {"shifts", depend("gym", "2d", "Sun"), {}},
        {"counted weekday shift", depend("gym", "2Mon"), {}},
        {"empty if, weekday name", depend("", "Monday"), {"\"if\" must not be an empty string", "\"after\" must be a valid time/day value"}},
        {"empty shifts", depend("gym", "", ""),
         {"\"after\" must not be an empty string", "\"before\" must not be an empty string"}},
        {"bad before", depend("gym", std::nullopt, "noon"), {"\"before\" must be a valid time/day value"}},
        {"known check", check("github_release"), {}},
        {"unknown check", check("weather"), {"\"about\" must be a valid dynamic check name"}},
        {"empty check", check(""), {"\"about\" must not be an empty string"}},
    };
    // An empty value gets only its "empty string" message, not the "must be a valid" one as well.
    // Messages follow the order if, after, before.
    for (const auto& c : cases) EXPECT_EQ(validate(c.trigger), c.messages) << c.what;
}

// The editor adds its weekly message only for a weekly period rule with no start date and no
// day lists.
TEST(TriggerValidationTest, EditorWeeklyCheck) {
    const std::string weeklyMessage = "weekly trigger needs a weekday or a start date";
    // "2w" is itself a valid period, so the weekly message is the only one expected.
    EXPECT_EQ(validateForEditing(advanced("2w")), Messages{weeklyMessage});
    // An empty list and an empty start date count as not given. Each still gets its ordinary
    // message, and the weekly one comes after them.
    EXPECT_EQ(validateForEditing(advanced("1week", TextList{}, std::nullopt, "")),
              (Messages{"\"from\" must not be an empty string", "\"on\" must not be an empty list", weeklyMessage}));
    // Any one of a weekday in "on", an entry in "last" or a start date is enough to silence the
    // weekly message, as this and the next two checks show.
    EXPECT_EQ(validateForEditing(advanced("2w", TextList{"Mon"})), Messages{});
    EXPECT_EQ(validateForEditing(advanced("2w", std::nullopt, TextList{"1d"})), Messages{});
    EXPECT_EQ(validateForEditing(advanced("2w", std::nullopt, std::nullopt, "2026-01-05")), Messages{});
    // A period that is not weekly needs no anchor, and a date rule is exempt whatever weekday it
    // names.
    EXPECT_EQ(validateForEditing(advanced("month")), Messages{});
    EXPECT_EQ(validateForEditing(dateRP(TextList{"Mon"})), Messages{});
}

// Periods: counts with letters in any case, month names as one month, and none for unknown
// units or counts beyond 64 bits.
TEST(TriggerValidationTest, ParsePeriod) {
    // No period is different from a period of zero: "0d" reads as a count of 0, while "12", which
    // has no unit, gives none.
    const std::optional<Period> none;
    struct Case {
        const char* text;
        std::optional<Period> period;
    } cases[] = {
        {"3days", Period{3, PeriodAttr::day}},
        {"W", Period{1, PeriodAttr::week}},
        {"2Months", Period{2, PeriodAttr::month}},
        {"y", Period{1, PeriodAttr::year}},
        {"0d", Period{0, PeriodAttr::day}},
        {"Mar", Period{1, PeriodAttr::month}},
        {"September", Period{1, PeriodAttr::month}},
        {"2fortnights", none},
        {"12", none},
        {"", none},
        {"2 weeks", none},
        {"99999999999999999999d", none},
    };
    // Reading is looser than validating. "0d" gives a period here, yet the period rules refuse it
    // as an "every" value, so a result from parsePeriod alone does not show that a rule is valid.
    for (const auto& c : cases) EXPECT_EQ(parsePeriod(c.text), c.period) << c.text;
}

// Dates: a year, year and month, or a full date; February takes a 29th in every year, which
// runs on into March in a common year, while other months stop at their own length.
TEST(TriggerValidationTest, ParseDateValue) {
    // Stands for text that is no date, as opposed to one that is completed or carried: a missing
    // month or day becomes 1, so "2026-03" reads as 1 March.
    const std::optional<CivilDate> none;
    struct Case {
        const char* text;
        std::optional<CivilDate> date;
    } cases[] = {
        {"2026", CivilDate{2026, 1, 1}},
        {"2026-03", CivilDate{2026, 3, 1}},
        {"2026-03-05", CivilDate{2026, 3, 5}},
        {"2024-02-29", CivilDate{2024, 2, 29}},
        {"2025-02-29", CivilDate{2025, 3, 1}},
        {"2026-02-29", CivilDate{2026, 3, 1}},
        {"1900-02-29", CivilDate{1900, 3, 1}},
        {"2026-02-30", none},
        {"2026-04-31", none},
        {"2026-12-31", CivilDate{2026, 12, 31}},
        {"2026-03-05-01", none},
        {"999", none},
        {"10000-01-01", none},
        {"2026-00", none},
        {"2026-03-", none},
        {"", none},
        {"2026-3-5", CivilDate{2026, 3, 5}},
    };
    // The year needs exactly four digits, so "999" and "10000-01-01" fail, but month and day may
    // have one. "1900-02-29" becomes 1 March because 1900 is a common year, while 2024 keeps its
    // 29th. "2026-02-30" is refused, not carried.
    for (const auto& c : cases) EXPECT_EQ(parseDateValue(c.text), c.date) << c.text;
}

// The format placeholder allows blanks inside the braces and nothing else.
TEST(TriggerValidationTest, ContentPlaceholder) {
    // The placeholder may stand anywhere in the text, and a tab counts as a blank.
    for (const char* ok : {"{{ content }}", "Read: {{content}}", "{{  content\t}} and more"})
        EXPECT_TRUE(containsContentPlaceholder(ok)) << ok;
    // Each text misses in one way: single braces, a capital letter, a longer name, no braces,
    // nothing at all.
    for (const char* bad : {"{ content }", "{{ Content }}", "{{ contents }}", "content", ""})
        EXPECT_FALSE(containsContentPlaceholder(bad)) << bad;
}
