// Trigger descriptions: the English summary of any rule, the four languages' descriptions through
// an easy pattern with their start suffixes, and the list joining they use.
#include <gtest/gtest.h>

#include <array>

#include "engine/trigger_description.hpp"

using namespace ksv;

namespace {

// Stands in for the clock in the describe and describeAs calls. Start dates in the tables are
// chosen around it: on a date rule 2026-03-07 is today and gets no suffix, while 2026-03-08 is the
// first day that does. Moving this date means working out the expected start texts again.
const CivilDate kToday{2026, 3, 7};

// Made-up names, so a test sees that the names come from the list given and not from anywhere else.
const std::array<std::string, 7> kWeekdays{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
// In calendar order, because the position picks the name: a rule with Jan must print M1 and one
// with Mar must print M3.
const std::array<std::string, 12> kMonths{"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", "M10", "M11", "M12"};
const TriggerDateNames kNames{kWeekdays, kMonths};

// Builds the ask part of a DynCheckP rule. Leaving out lastValue drops the bracketed value from
// the summary: askAbout("weight") reads "ask weight", and askAbout("weight", "70") reads "ask
// weight (70)".
AskModel askAbout(std::string about, std::string lastValue = "") {
    AskModel a;
    a.about = std::move(about);
    a.lastValue = std::move(lastValue);
    return a;
}

}  // namespace

// Catches a wrong summary shape, a from prefix or suffix shown when the start has passed (or
// hidden for an open advanced rule), and a today read from the machine instead of the caller.
TEST(TriggerDescriptionTest, EnglishSummaries) {
    struct Case {
        TriggerModel trigger;
        const char* expected;
    };
    // A date rule shows its start as a suffix, and only if it parses and lies after today, so
    // "soon" vanishes. An advanced rule puts its start in front. With neither on nor last it keeps
    // even a past start, giving "from 2020-01-01 every 3d"; once an on list is present, even an
    // empty one, the past start is dropped. In a depend rule a non-empty before wins over after,
    // so after 1d with before 2d gives "2d before run", while an empty before lets after through.
    const Case cases[] = {
        {DateRP{.from = "2020-01-01", .every = TextList{"Mon", "Wed"}}, "every Mon, Wed"},
        {DateRP{.every = TextList{}}, "every "},
        {DateRP{.on = TextList{"Fri"}}, "on next Fri"},
        {DateRP{.from = "2099-01-01"}, " (from 2099-01-01)"},
        {DateRP{.from = "2026-03-07", .every = TextList{"day"}}, "every day"},       // today is not after today
        {DateRP{.from = "2026-03-08", .every = TextList{"day"}}, "every day (from 2026-03-08)"},
        {DateRP{.from = "2026-3-8", .every = TextList{"day"}}, "every day (from 2026-3-8)"},  // as written
        {DateRP{.from = "soon", .every = TextList{"day"}}, "every day"},
        {AdvancedRP{.every = "2w", .on = TextList{"Mon"}, .last = TextList{"1d"}}, "every 2w on Mon and last 1d"},
        {AdvancedRP{.every = "2w", .last = TextList{"1d", "2d"}}, "every 2w last 1d, 2d"},
        {AdvancedRP{.from = "2020-01-01", .every = "3d"}, "from 2020-01-01 every 3d"},
        {AdvancedRP{.from = "2020-01-01", .every = "3d", .on = TextList{"Mon"}}, "every 3d on Mon"},
        {AdvancedRP{.from = "2030-01-01", .every = "3d", .on = TextList{"Mon"}}, "from 2030-01-01 every 3d on Mon"},
        {AdvancedRP{.from = "2020-01-01", .every = "3d", .on = TextList{}}, "every 3d"},  // an empty list is not absent
        {AdvancedRP{.from = "", .every = "3d"}, "every 3d"},
        {DependP{.ifValue = "run", .before = "2d"}, "2d before run"},
        {DependP{.ifValue = "run", .after = "1d", .before = "2d"}, "2d before run"},
        {DependP{.ifValue = "run", .after = "1d", .before = ""}, "1d after run"},
        {DependP{.from = "2027-05-01", .ifValue = "run", .after = "", .before = ""}, "when run (from 2027-05-01)"},
        {DynCheckP{.ask = askAbout("weight")}, "ask weight"},
        {DynCheckP{.from = "2030-02-01", .ask = askAbout("weight", "70")},
         "ask weight (70) (from 2030-02-01)"},
    };
    for (const Case& c : cases) {
        // The expected text doubles as the row's name. Some rows share one, such as the two that
        // expect "every day", so a failure there has to be told apart by the printed result.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(describe(c.trigger, kToday), c.expected);
    }
    // The same start, judged on the day before it and on it.
    const TriggerModel t = DateRP{.from = "2026-03-07", .every = TextList{"day"}};
    // The comparison is strict: 7 March is after 6 March, so the suffix shows, but it is not after
    // itself, so the next line expects none. A describe that ignored its date argument would
    // return the same text twice and fail one of the two.
    EXPECT_EQ(describe(t, CivilDate{2026, 3, 6}), "every day (from 2026-03-07)");
    EXPECT_EQ(describe(t, CivilDate{2026, 3, 7}), "every day");
}

// Catches grammar faults in any of the four languages: a wrong plural choice, a name taken from
// the wrong list, a missing first-month prefix, the blanks around an empty condition, and a start
// suffix shown for a past date or hidden for an open advanced rule.
TEST(TriggerDescriptionTest, LocalisedDescriptions) {
    using P = EasyTriggerPattern;
    struct Case {
        const char* what;
        TriggerModel trigger;
        // Given by hand and not worked out from the trigger, so a row can pair a rule with a
        // pattern it does not have. The DependP read as weekly does this: it falls back to the
        // weekly default of interval 10 with no days, hence "once every 10 weeks".
        P pattern;
        // The order must match the languages array below, because one index runs through both.
        std::array<const char*, 4> expected;  // Chinese, Japanese, Spanish, English
    };
    // Weekdays come out in week order and not as written: Sun, Tues gives "Tu and Su". All seven
    // collapse to "every day" at interval 1 and to "every 3 weeks" at interval 3. Only 1 is
    // singular, so 0 takes the plural. 3Fri takes its name from the list, while 3Friday keeps its
    // spelling. A start is printed normalised here, 2030-3 as 2030-03-01, unlike in the English
    // summary, but an unreadable one on an open advanced rule appears as written. An outOfScope
    // rule gives the same English summary in all four languages.
    const Case cases[] = {
        {"daily 1", DateRP{.every = TextList{"day"}}, P::daily, {"每天", "1日ごと", "cada día", "every day"}},
        {"daily 3", AdvancedRP{.every = "3day"}, P::daily, {"每 3 天", "3日ごと", "cada 3 días", "every 3 days"}},
        {"daily 0 is plural", AdvancedRP{.every = "0day"}, P::daily, {"每 0 天", "0日ごと", "cada 0 días", "every 0 days"}},
        {"weekly three days", DateRP{.every = TextList{"Mon", "Wed", "Fri"}}, P::weekly,
         {"每周的Mo、We和Fr", "1週間ごとのMo、WeとFr", "cada semana los Mo, We y Fr", "every week on Mo, We and Fr"}},
        {"weekly two days every 2 weeks", AdvancedRP{.every = "2week", .on = TextList{"Sun", "Tues"}}, P::weekly,
         {"每 2 周的Tu和Su", "2週間ごとのTuとSu", "cada 2 semanas los Tu y Su", "every 2 weeks on Tu and Su"}},
        {"weekly all days", DateRP{.every = TextList{"Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun"}}, P::weekly,
         {"每天", "1日ごと", "cada día", "every day"}},
        {"weekly all days every 3 weeks",
         AdvancedRP{.every = "3w", .on = TextList{"Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun"}}, P::weekly,
         {"每 3 周", "3週間ごと", "cada 3 semanas", "every 3 weeks"}},
        {"weekly no day", AdvancedRP{.every = "2week"}, P::weekly,
         {"每 2 周一次", "2週間に1回", "una vez cada 2 semanas", "once every 2 weeks"}},
        {"weekly no day, 1 week", AdvancedRP{.every = "1week"}, P::weekly,
         {"每周一次", "週に1回", "una vez cada semana", "once every week"}},
        {"monthly fixed day", DateRP{.every = TextList{"15"}}, P::monthly,
         {"每个月15号", "1ヶ月ごとの15日", "cada mes el día 15", "every month on day 15"}},
        {"monthly named month", AdvancedRP{.every = "Mar", .on = TextList{"Mon"}}, P::monthly,
         {"每个M3的正数第 1 个Mo", "M3の正の数1番目のMo", "cada M3 en Mo", "every M3 on Mo"}},
        {"monthly first-month prefix", AdvancedRP{.every = "3month", .last = TextList{"1day"}}, P::monthly,
         {"每 3 个月的首月里倒数第 1 天", "3ヶ月ごとの最初の月の倒数1番目の日", "cada 3 meses en el primer mes, último día",
          "every 3 months in the first month, last day"}},
        {"monthly counted weekday", AdvancedRP{.every = "2m", .on = TextList{"3Fri"}}, P::monthly,
         {"每 2 个月正数第 3 个Fr", "2ヶ月ごとの正の数3番目のFr", "cada 2 meses en 3 Fr", "every 2 months on 3 Fr"}},
        {"monthly unit as written", AdvancedRP{.every = "1m", .last = TextList{"3Friday"}}, P::monthly,
         {"每个月倒数第 3 个Friday", "1ヶ月ごとの倒数3番目のFriday", "cada mes último 3 Friday", "every month last 3 Friday"}},
        {"monthly every day of a named month", AdvancedRP{.every = "Jan", .on = TextList{"daily"}}, P::monthly,
         {"M1", "M1", "M1", "M1"}},
        {"monthly every day of every month", AdvancedRP{.every = "1m", .on = TextList{"daily"}}, P::monthly,
         {"每天", "1日ごと", "cada día", "every day"}},
        {"monthly every day every 2 months", AdvancedRP{.every = "2m", .on = TextList{"daily"}}, P::monthly,
         {"每 2 个月", "2ヶ月ごと", "cada 2 meses", "every 2 months"}},
        {"yearly fixed date", DateRP{.every = TextList{"3-5"}}, P::yearly,
         {"每年3-5", "1年ごとの3-5", "cada año 3-5", "every year 3-5"}},
        {"yearly fixed date every 2 years", AdvancedRP{.every = "2y", .on = TextList{"12-25"}}, P::yearly,
         {"每 2 年12-25", "2年ごとの12-25", "cada 2 años 12-25", "every 2 years 12-25"}},
        {"yearly first-year prefix", AdvancedRP{.every = "2year", .last = TextList{"10day"}}, P::yearly,
         {"每 2 年的首年里倒数第 10 天", "2年ごとの最初の年の倒数10番目の日", "cada 2 años en el primer año, último 10 día",
          "every 2 years in the first year, last 10 day"}},
        {"yearly every day every 4 years", AdvancedRP{.every = "4y", .on = TextList{"daily"}}, P::yearly,
         {"每 4 年", "4年ごと", "cada 4 años", "every 4 years"}},
        {"what-if when, empty condition", DependP{.ifValue = ""}, P::whatIf, {"当  时", "の場合", "cuando ", "when "}},
        {"what-if after", DependP{.ifValue = "exercise", .after = "3day"}, P::whatIf,
         {"exercise 之后第 3 天", "exerciseの後3日", "3 día después exercise", "3 day after exercise"}},
        {"what-if before a weekday", DependP{.ifValue = "trip", .before = "1Sat"}, P::whatIf,
         {"trip 之前第 1 Sa", "tripの前1Sa", "1 Sa antes trip", "1 Sa before trip"}},
        {"a rule of another shape reads as the default", DependP{.ifValue = "x"}, P::weekly,
         {"每 10 周一次", "10週間に1回", "una vez cada 10 semanas", "once every 10 weeks"}},
        {"from after today, normalised", DateRP{.from = "2030-3", .every = TextList{"day"}}, P::daily,
         {"每天（从 2030-03-01 开始）", "1日ごと（2030-03-01から）", "cada día (desde 2030-03-01)",
          "every day (from 2030-03-01)"}},
        {"from today gets none", DateRP{.from = "2026-03-07", .every = TextList{"day"}}, P::daily,
         {"每天", "1日ごと", "cada día", "every day"}},
        {"from that does not parse", DateRP{.from = "someday", .every = TextList{"day"}}, P::daily,
         {"每天", "1日ごと", "cada día", "every day"}},
        {"open advanced rule, past from", AdvancedRP{.from = "2020-01-01", .every = "3day"}, P::daily,
         {"每 3 天（从 2020-01-01 开始）", "3日ごと（2020-01-01から）", "cada 3 días (desde 2020-01-01)",
          "every 3 days (from 2020-01-01)"}},
        {"open advanced rule, unreadable from", AdvancedRP{.from = "someday", .every = "3day"}, P::daily,
         {"每 3 天（从 someday 开始）", "3日ごと（somedayから）", "cada 3 días (desde someday)", "every 3 days (from someday)"}},
        {"advanced rule with an empty on list, past from", AdvancedRP{.from = "2020-01-01", .every = "2w", .on = TextList{}},
         P::weekly, {"每 2 周一次", "2週間に1回", "una vez cada 2 semanas", "once every 2 weeks"}},
        {"out of scope is the English summary",
         AdvancedRP{.from = "2030-01-01", .every = "2w", .on = TextList{"Mon"}, .last = TextList{"1d"}}, P::outOfScope,
         {"from 2030-01-01 every 2w on Mon and last 1d", "from 2030-01-01 every 2w on Mon and last 1d",
          "from 2030-01-01 every 2w on Mon and last 1d", "from 2030-01-01 every 2w on Mon and last 1d"}},
    };
    const std::array<Language, 4> languages{Language::zh, Language::ja, Language::es, Language::en};
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < languages.size(); ++i) {
            // The row name alone would not say which of the four languages failed, so the locale
            // name is added.
            SCOPED_TRACE(std::string(c.what) + " / " + AppLocalizations(languages[i]).localeName());
            // The same made-up names go to every language, so the four texts of a row differ only
            // in the words and grammar around them.
            EXPECT_EQ(describeAs(c.trigger, c.pattern, AppLocalizations(languages[i]), kNames, kToday), c.expected[i]);
        }
    }
}

// Catches an out-of-range read when the locale gives fewer names than expected, and joins with
// the wrong separator.
TEST(TriggerDescriptionTest, ShortNameListsAndJoining) {
    // Both lists are empty, the extreme case of a short list: no index is in range, and every name
    // has to come from the fallback.
    const TriggerDateNames none{};
    // The fallback is the full English name, not the token in the rule: Sun is index 6, which the
    // empty list cannot serve, so "Sunday" is printed.
    EXPECT_EQ(describeAs(DateRP{.every = TextList{"Sun"}}, EasyTriggerPattern::weekly, AppLocalizations(Language::en),
                         none, kToday),
              "every week on Sunday");
    // A named month with daily prints nothing but the month, so the whole result is the fallback
    // name for index 11.
    EXPECT_EQ(describeAs(AdvancedRP{.every = "Dec", .on = TextList{"daily"}}, EasyTriggerPattern::monthly,
                         AppLocalizations(Language::en), none, kToday),
              "December");

    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    // The last separator stands only before the final name. With two names it is the only one
    // used, and ", " first appears with three or more. One name gets no separator, and no names
    // give an empty text.
    const Case cases[] = {
        {{}, ""}, {{"A"}, "A"}, {{"A", "B"}, "A and B"}, {{"A", "B", "C", "D"}, "A, B, C and D"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinWithLast(c.names, ", ", " and "), c.expected);
}
