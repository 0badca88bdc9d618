// The trigger editors without widgets: the day selector's conversions and wheels, each easy
// editor's state written as a trigger, the pattern editors' text forms, and the rule that opening
// an editor and touching nothing gives back the very same trigger.
#include <gtest/gtest.h>

#include "app/trigger_edit_controller.hpp"
#include "plans/easy_trigger_editor_states.hpp"
#include "plans/trigger_day_selector_state.hpp"
#include "plans/trigger_dialog.hpp"
#include "plans/trigger_list_port.hpp"
#include "plans/trigger_editors.hpp"
#include "plans/trigger_pattern_editor_state.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

// Labels and messages are compared as English text, so the language is fixed for each test. The
// destructor gives the choice back to the system, because the setting is global and would leak
// into later tests.
class TriggerEditorStatesTest : public ::testing::Test {
protected:
    TriggerEditorStatesTest() { AppLocalizations::setCurrent(Language::en); }
    ~TriggerEditorStatesTest() override { AppLocalizations::followSystem(); }
};

// Turns a unit name into its wheel position, so the tests do not depend on the order of the units.
// An unknown name gives the size of the list, one past the last entry, so pass only names that are
// in it.
int unitPositionOf(const std::string& unit) {
    const auto& units = daySelectorUnits();
    return static_cast<int>(std::find(units.begin(), units.end(), unit) - units.begin());
}

}  // namespace

// Catches a wrong day-of-year sum, a wrong month search, an unclamped December 32, and a
// conversion that runs for a weekday unit.
TEST_F(TriggerEditorStatesTest, DaySelectorConvertsBetweenDateAndDayNumber) {
    struct Case {
        const char* name;
        DaySelectorScope scope;
        // The values are mode, count, unit, month index and day index. The two indexes start at
        // zero while the count starts at one, so {2, 1, "day", 2, 14} is the date March 15.
        DaySelectorValues start;
        std::vector<int> modePositions;  // the wheel positions chosen in turn
        // February counts 28 days in the sum, so March 15 gives 31 + 28 + 15 = 74. In month scope
        // the number is just the day index plus one, 30 to 31. Going to a day number also turns
        // the unit into "day", as the "Fri" case shows.
        std::optional<std::int64_t> countAfterFirst;
        // Going to a date leaves the count as it was. For 366, the 334 days before December leave
        // 32, which is held at December 31; for 60, the 59 days of January and February leave
        // March 1. In month scope 40 is held at day index 30.
        DaySelectorValues end;
    };
    // Mode order: 2 Date, 1 on, -1 last, 3 every day; positions 0..3.
    const Case cases[] = {
        {"March 15 to 74 and back", DaySelectorScope::year, {2, 1, "day", 2, 14}, {1, 0}, 74, {2, 74, "day", 2, 14}},
        {"day 31 in month scope", DaySelectorScope::month, {2, 1, "Fri", 0, 30}, {1, 0}, 31, {2, 31, "day", 0, 30}},
        {"366 to December 31", DaySelectorScope::year, {1, 366, "day", 0, 0}, {0}, std::nullopt, {2, 366, "day", 11, 30}},
        {"60 to March 1", DaySelectorScope::year, {1, 60, "day", 0, 0}, {0}, std::nullopt, {2, 60, "day", 2, 0}},
        {"40th in month scope to day 31", DaySelectorScope::month, {1, 40, "day", 0, 0}, {0}, std::nullopt, {2, 40, "day", 0, 30}},
        {"a weekday unit converts nothing", DaySelectorScope::year, {1, 2, "Fri", 4, 9}, {0}, std::nullopt, {2, 2, "Fri", 4, 9}},
        {"every day read as daily goes back to day", DaySelectorScope::month, {3, 1, "daily", 0, 0}, {1}, std::nullopt, {1, 1, "day", 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaySelectorState row(c.scope, c.start);
        for (std::size_t i = 0; i < c.modePositions.size(); ++i) {
            // chooseMode takes the wheel position, not the mode's own value: position 0 selects
            // mode 2, the date.
            row.chooseMode(c.modePositions[i]);
            // The first two cases go on to turn the number back into a date, so the count is also
            // checked while the row still shows it as a number.
            if (i == 0 && c.countAfterFirst) {
                EXPECT_EQ(row.values().count, *c.countAfterFirst);
            }
        }
        EXPECT_EQ(row.values(), c.end);
    }
}

// Catches February 29 coming back as March 1 after a round trip through the day number, and a
// remembered date that survives a wheel the user moved.
TEST_F(TriggerEditorStatesTest, DaySelectorKeepsTheDateUnlessAWheelMoves) {
    // Month index 1 and day index 28 are February 29. Its number, 31 + 29 = 60, is also that of
    // March 1, so the number alone cannot lead back to it.
    DaySelectorState row(DaySelectorScope::year, {2, 1, "day", 1, 28});
    row.chooseMode(1);
    EXPECT_EQ(row.values().count, 60);
    // No wheel has moved since the date was left, so the remembered date comes back instead of one
    // worked out from 60.
    row.chooseMode(0);
    EXPECT_EQ(row.values().month, 1);
    EXPECT_EQ(row.values().day, 28);

    row.chooseMode(1);
    // Count positions start at zero: 60 sets the count to 61, and 59 sets it to 60 again. The
    // count ends where it began, but either move must drop the remembered date.
    row.chooseCount(60);  // the user moves the count wheel off 60 and back
    row.chooseCount(59);
    row.chooseMode(0);
    // Now the date comes from the number: 60 - 59 = 1, the first day of month index 2, March 1.
    EXPECT_EQ(row.values().month, 2);
    EXPECT_EQ(row.values().day, 0);
}

// Catches April 31 being offered or kept after a month change, a count wheel that rewrites a
// stored count on opening, and a unit change that leaves a count beyond the shortened wheel.
TEST_F(TriggerEditorStatesTest, DaySelectorWheelsOfferOnlyWhatExists) {
    DaySelectorState year(DaySelectorScope::year, {2, 1, "day", 1, 28});
    // The row holds no year, so February always offers its 29th.
    EXPECT_EQ(year.dayItems().size(), 29u);
    year.chooseMonth(0);
    EXPECT_EQ(year.dayItems().size(), 31u);
    EXPECT_TRUE(year.chooseDay(30));
    // January 31 has day index 30, but April's last index is 29, so the month change has to pull
    // the day back with it.
    EXPECT_TRUE(year.chooseMonth(3));
    EXPECT_EQ(year.values().day, 29);  // April 30
    // Index 30 lies past the end of April's wheel. The choice is turned down and the day stays at
    // 29.
    EXPECT_FALSE(year.chooseDay(30));

    // A stored 40 exceeds the 31 entries of the month wheel. Only the shown position is held, at
    // 31 - 1 = 30, so that opening the row changes nothing in the trigger.
    DaySelectorState month(DaySelectorScope::month, {1, 40, "day", 0, 0});
    EXPECT_EQ(month.countLimit(), 31);
    EXPECT_EQ(month.countPosition(), 30);
    EXPECT_EQ(month.values().count, 40);  // shown on the last entry, not rewritten
    // A unit change is the user's own edit, so here the count is really cut: a month has at most
    // five Mondays, and 40 becomes 5.
    EXPECT_TRUE(month.chooseUnit(unitPositionOf("Mon")));
    EXPECT_EQ(month.countLimit(), 5);
    EXPECT_EQ(month.values().count, 5);
    EXPECT_EQ(month.values().unit, "Mon");

    struct Limit {
        DaySelectorScope scope;
        const char* unit;
        int limit;
    };
    // The limit follows from scope and unit together. A weekday falls at most 5 times in a month
    // and 53 times in a year, and 366 leaves room for a leap year.
    for (const Limit& l : {Limit{DaySelectorScope::month, "day", 31}, Limit{DaySelectorScope::month, "Sat", 5},
                           Limit{DaySelectorScope::year, "day", 366}, Limit{DaySelectorScope::year, "Sun", 53},
                           Limit{DaySelectorScope::whatIf, "day", 99}, Limit{DaySelectorScope::whatIf, "Wed", 15}}) {
        SCOPED_TRACE(l.unit);
        EXPECT_EQ(DaySelectorState(l.scope, {1, 1, l.unit, 0, 0}).countLimit(), l.limit);
    }
    // This scope has its own set of modes, with mode 0, "immediately", at position 0. In the other
    // scopes position 0 is the date.
    DaySelectorState whatIf(DaySelectorScope::whatIf, {0, 1, "day", 0, 0});
    EXPECT_EQ(whatIf.modeLabels(), (std::vector<std::string>{"immediately", "after", "before"}));
    EXPECT_EQ(whatIf.modePosition(), 0);
}

// Catches each editor writing the wrong kind or tokens for its state (the examples of the easy
// editors), and a start date lost on the way.
TEST_F(TriggerEditorStatesTest, EachEditorStateBecomesItsTrigger) {
    // The pattern states carry no start date. It is handed to triggerFromState separately, which
    // has to put it into whichever kind of trigger it builds.
    const std::optional<std::string> from = "2026-03-01";
    {
        DailyEditorState daily(DailyPatternState{1});
        EXPECT_EQ(triggerFromState(daily.pattern(), from), TriggerModel(DateRP{.from = from, .every = TextList{"day"}}));
        // Interval positions start at zero, so position 1 means every 2 days. An interval of 1 is
        // written as a DateRP with "day", a longer one as an AdvancedRP, and going back to
        // position 0 must change the kind back too.
        daily.chooseInterval(1);
        EXPECT_EQ(daily.unitText(), "days");
        EXPECT_EQ(triggerFromState(daily.pattern(), from), TriggerModel(AdvancedRP{.from = from, .every = "2day"}));
        daily.chooseInterval(0);
        EXPECT_EQ(daily.unitText(), "day");
        EXPECT_EQ(triggerFromState(daily.pattern(), from), TriggerModel(DateRP{.from = from, .every = TextList{"day"}}));
    }
    {
        WeeklyEditorState weekly(WeeklyPatternState{.interval = 1, .weekdays = {}});
        // Weekday indexes run from Monday at 0 to Sunday at 6, whatever order the chips are shown
        // in.
        weekly.setWeekday(6, true);
        EXPECT_EQ(triggerFromState(weekly.pattern(), std::nullopt), TriggerModel(DateRP{.every = TextList{"Sun"}}));
        // With the last weekday gone a DateRP would have nothing to list, so even an interval of 1
        // is written as an AdvancedRP, "1week".
        weekly.setWeekday(6, false);
        EXPECT_EQ(triggerFromState(weekly.pattern(), std::nullopt), TriggerModel(AdvancedRP{.every = "1week"}));
        weekly.chooseInterval(1);
        weekly.setWeekday(0, true);
        weekly.setWeekday(4, true);
        EXPECT_EQ(triggerFromState(weekly.pattern(), std::nullopt),
                  TriggerModel(AdvancedRP{.every = "2week", .on = TextList{"Mon", "Fri"}}));
        EXPECT_EQ(WeeklyEditorState::chipOrder()[0], 6);  // the chips start on Sunday
    }
    {
        const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        MonthlyEditorState monthly(MonthlyPatternState{});
        // The wheel holds twelve months in reverse order and then the intervals 1 to 99, which
        // makes 111 entries. Month index m is at 11 - m, and interval n is at 11 + n.
        const auto items = monthly.wheelItems(months);
        ASSERT_EQ(items.size(), 111u);
        EXPECT_EQ(items[0], "Dec");
        EXPECT_EQ(items[11], "Jan");
        EXPECT_EQ(items[12], "1");
        EXPECT_EQ(monthly.wheelPosition(), 12);
        // March has month index 2, so its position is 11 - 2 = 9. A named month replaces the
        // interval, which is why the unit text beside the wheel becomes empty.
        monthly.chooseWheel(9);  // March
        EXPECT_EQ(monthly.unitText(), "");
        // Count position 2 means the third, which together with the unit gives the token "3Mon".
        monthly.row().chooseCount(2);
        monthly.row().chooseUnit(unitPositionOf("Mon"));
        EXPECT_EQ(triggerFromState(monthly.pattern(), std::nullopt),
                  TriggerModel(AdvancedRP{.every = "Mar", .on = TextList{"3Mon"}}));
        EXPECT_EQ(monthly.everyDayText({"January", "February", "March"}), "every day of March");
        // A date belongs to every month, so the wheel shrinks to the single entry "1" and the
        // chosen March no longer reaches the trigger.
        monthly.row().chooseMode(0);  // a date
        EXPECT_EQ(monthly.wheelItems(months), std::vector<std::string>{"1"});
        EXPECT_EQ(monthly.wheelPosition(), 0);
        EXPECT_FALSE(monthly.chooseWheel(0));
        // The day comes from the row itself, since the mode change settles which day it holds. The
        // token is the day index plus one.
        EXPECT_EQ(triggerFromState(monthly.pattern(), std::nullopt),
                  TriggerModel(DateRP{.every = TextList{std::to_string(monthly.row().values().day + 1)}}));
        MonthlyEditorState everyTwo(MonthlyPatternState{.interval = 2});
        EXPECT_EQ(everyTwo.unitText(), "months");
        // The month names are not needed for a numbered interval, so an empty list will do here.
        EXPECT_EQ(everyTwo.everyDayText({}), "every 2 months: every day of the first month");
    }
    {
        // The state counts months and days from zero, the token from one: indexes 1 and 28 become
        // "2-29".
        YearlyEditorState yearly(YearlyPatternState{.interval = 1, .mode = 2, .monthIndex = 1, .dayIndex = 28});
        EXPECT_EQ(triggerFromState(yearly.pattern(), std::nullopt), TriggerModel(DateRP{.every = TextList{"2-29"}}));
        // Position 2 means every 3 years. The date then moves from the every field of a DateRP to
        // the on field of an AdvancedRP.
        yearly.chooseInterval(2);
        EXPECT_EQ(yearly.unitText(), "years");
        EXPECT_EQ(triggerFromState(yearly.pattern(), std::nullopt),
                  TriggerModel(AdvancedRP{.every = "3year", .on = TextList{"2-29"}}));
        // The date is set first because the mode change turns it into a day number: March 15
        // becomes "74day".
        yearly.row().chooseMonth(2);
        yearly.row().chooseDay(14);
        yearly.row().chooseMode(1);
        EXPECT_EQ(triggerFromState(yearly.pattern(), std::nullopt),
                  TriggerModel(AdvancedRP{.every = "3year", .on = TextList{"74day"}}));
        EXPECT_EQ(yearly.everyDayText(), "every 3 years: every day of the first year");
        // An interval beyond the yearly wheel is shown on its first entry, unlike the daily and
        // weekly wheels, which show such a value on their last.
        EXPECT_EQ(YearlyEditorState(YearlyPatternState{.interval = 150}).wheelPosition(), 0);
    }
    {
        WhatIfEditorState whatIf(WhatIfPatternState{.condition = "typed"});
        whatIf.setCondition("rain");
        EXPECT_EQ(triggerFromState(whatIf.pattern(), from), TriggerModel(DependP{.from = from, .ifValue = "rain"}));
        // Until a mode is chosen the trigger has neither after nor before. Count position 1 then
        // gives "2day".
        whatIf.row().chooseMode(1);
        whatIf.row().chooseCount(1);
        EXPECT_EQ(triggerFromState(whatIf.pattern(), from),
                  TriggerModel(DependP{.from = from, .ifValue = "rain", .after = "2day"}));
        // The count survives the mode change and moves from after to before; the two are not both
        // filled.
        whatIf.row().chooseMode(2);
        EXPECT_EQ(triggerFromState(whatIf.pattern(), from),
                  TriggerModel(DependP{.from = from, .ifValue = "rain", .before = "2day"}));
    }
}

// Catches a wheel that shows a stored interval beyond its range somewhere it would rewrite it.
TEST_F(TriggerEditorStatesTest, StoredValuesBeyondTheWheelsAreShownNotRewritten) {
    // The wheel ends at 99, which is position 98, so 150 is shown there while the pattern keeps
    // 150.
    DailyEditorState daily(DailyPatternState{150});
    EXPECT_EQ(daily.wheelPosition(), 98);
    EXPECT_EQ(daily.pattern().interval, 150);
    // An interval of 0 has no entry either and is also shown at position 98, not at the start of
    // the wheel.
    WeeklyEditorState weekly(WeeklyPatternState{.interval = 0, .weekdays = {}});
    EXPECT_EQ(weekly.wheelPosition(), 98);
    EXPECT_EQ(weekly.pattern().interval, 0);
}

// Catches an editor state that, opened and left alone, writes a trigger other than the one it
// opened (a dropped field, a rewritten token or count).
TEST_F(TriggerEditorStatesTest, OpeningAndSavingUnchangedGivesTheSameTrigger) {
    // Each easy pattern appears at least once. "40day" lies beyond the month wheel and would come
    // back as "31day" if opening cut the count; the short starts "2026-01" and "2026" would show
    // if the text were filled up to a full date.
    const TriggerModel triggers[] = {
        DateRP{.from = "2026-01-05", .every = TextList{"day"}},
        AdvancedRP{.from = "2026-01-05", .every = "3day"},
        DateRP{.every = TextList{"Mon", "Fri"}},
        AdvancedRP{.every = "2week", .on = TextList{"Mon", "Fri"}},
        AdvancedRP{.from = "2026-01", .every = "Mar", .on = TextList{"3Mon"}},
        AdvancedRP{.every = "2month", .last = TextList{"1day"}},
        AdvancedRP{.every = "1month", .on = TextList{"40day"}},
        DateRP{.from = "2026", .every = TextList{"2-29"}},
        AdvancedRP{.every = "3year", .on = TextList{"74day"}},
        DependP{.from = "2026-01-05", .ifValue = "rain", .before = "3day"},
    };
    for (const TriggerModel& trigger : triggers) {
        SCOPED_TRACE(toJson(trigger).dump());
        const TriggerEditController c(trigger);
        const auto pattern = c.easyEditorPattern();
        ASSERT_TRUE(pattern.has_value());
        const auto& from = fromOf(trigger);
        // Each branch builds the editor state and reads its pattern at once, with no choose call
        // between, which is the same as opening the editor and saving.
        switch (*pattern) {
            case EasyTriggerPattern::daily: EXPECT_EQ(triggerFromState(DailyEditorState(c.asDaily()).pattern(), from), trigger); break;
            case EasyTriggerPattern::weekly: EXPECT_EQ(triggerFromState(WeeklyEditorState(c.asWeekly()).pattern(), from), trigger); break;
            case EasyTriggerPattern::monthly: EXPECT_EQ(triggerFromState(MonthlyEditorState(c.asMonthly()).pattern(), from), trigger); break;
            case EasyTriggerPattern::yearly: EXPECT_EQ(triggerFromState(YearlyEditorState(c.asYearly()).pattern(), from), trigger); break;
            case EasyTriggerPattern::whatIf: EXPECT_EQ(triggerFromState(WhatIfEditorState(c.asWhatIf()).pattern(), from), trigger); break;
            // All the triggers above must be readable by an easy editor, so landing here is a
            // failure, not a case to skip.
            case EasyTriggerPattern::outOfScope: ADD_FAILURE(); break;
        }
    }

    // One trigger of each kind, with several fields filled, so that a field lost or mixed up with
    // another shows in the comparison.
    const TriggerModel patterns[] = {
        DateRP{.from = "2026-01-05", .every = TextList{"1", "15"}, .on = TextList{"Mon"}},
        AdvancedRP{.from = "2026-01-05", .every = "2week", .on = TextList{"Mon"}, .last = TextList{"1day"}},
        DependP{.from = "2026", .ifValue = "a and b", .after = "Sat", .before = "2d"},
        DynCheckP{.from = "2026", .ask = AskModel{"github_release", {{"repo", {{"owner", "x"}}}}, "v1"}},
    };
    for (const TriggerModel& trigger : patterns) {
        SCOPED_TRACE(toJson(trigger).dump());
        PatternEditorState editor(trigger);
        TriggerModel current = trigger;
        // Each field gets its own text back and each result feeds the next edit, so a loss in an
        // early field is still there at the final comparison.
        for (const PatternFieldSpec& spec : editor.fields()) {
            auto next = editor.edit(current, spec.field, editor.text(spec.field));
            ASSERT_TRUE(next.has_value());
            current = *next;
        }
        EXPECT_EQ(current, trigger);
        EXPECT_TRUE(editor.blockingMessages().empty());
    }
}

// Catches list fields that keep blanks or empty parts, optional fields that store the empty text,
// "That" shown with spaces, and a bad "That" silently taken or silently dropped.
TEST_F(TriggerEditorStatesTest, PatternFieldsReadTheirTexts) {
    EXPECT_EQ(splitCommaList(" Mon , ,Wed "), (TextList{"Mon", "Wed"}));
    // Nothing is left after trimming, so the result is no list at all, not an empty one.
    // joinCommaList turns that back into empty text, and the round trip holds.
    EXPECT_EQ(splitCommaList(" , ,"), std::nullopt);
    EXPECT_EQ(joinCommaList(TextList{"1", "3", "5"}), "1,3,5");
    EXPECT_EQ(joinCommaList(std::nullopt), "");

    struct Edit {
        const char* name;
        TriggerModel before;
        PatternField field;
        std::string text;
        // No value here means the edit is refused and the caller gets no trigger to put in place
        // of the old one.
        std::optional<TriggerModel> after;
    };
    const DynCheckP check{.ask = AskModel{"x", {{"a", 1}}, ""}};
    // Clearing an optional field removes it, while the AdvancedRP every and the DependP if keep an
    // empty text. An emptied "That" becomes an empty object, but a list or unfinished JSON is
    // refused.
    const Edit edits[] = {
        {"On with blanks", DateRP{.every = TextList{"1"}}, PatternField::dateOn, " Mon, ,Wed ",
         DateRP{.every = TextList{"1"}, .on = TextList{"Mon", "Wed"}}},
        {"On only commas", DateRP{.every = TextList{"1"}, .on = TextList{"Mon"}}, PatternField::dateOn, " , ,",
         DateRP{.every = TextList{"1"}}},
        {"DateRP Every cleared", DateRP{.every = TextList{"1"}}, PatternField::dateEvery, "", DateRP{}},
        {"AdvancedRP Every cleared", AdvancedRP{.every = "2d"}, PatternField::advancedEvery, "", AdvancedRP{.every = ""}},
        {"From cleared", AdvancedRP{.from = "2026", .every = "2d"}, PatternField::advancedFrom, "", AdvancedRP{.every = "2d"}},
        {"After cleared", DependP{.ifValue = "a", .after = "2d"}, PatternField::dependAfter, "", DependP{.ifValue = "a"}},
        {"If cleared", DependP{.ifValue = "a"}, PatternField::dependIf, "", DependP{.ifValue = ""}},
        {"That unfinished", check, PatternField::askThat, "{\"b\":", std::nullopt},
        {"That a list", check, PatternField::askThat, "[1,2]", std::nullopt},
        {"That cleared", check, PatternField::askThat, "", DynCheckP{.ask = AskModel{"x", nlohmann::ordered_json::object(), ""}}},
        {"That replaced", check, PatternField::askThat, "{\"b\": {\"c\": true}}",
         DynCheckP{.ask = AskModel{"x", {{"b", {{"c", true}}}}, ""}}},
        {"a field of another kind", DateRP{.every = TextList{"1"}}, PatternField::dependIf, "x", std::nullopt},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(applyPatternField(e.before, e.field, e.text), e.after);
    }

    // The nested value shows that "That" is written compactly at every level, not only at the top.
    const DynCheckP nested{.ask = AskModel{"x", {{"a", {{"b", {1, 2}}}}}, ""}};
    EXPECT_EQ(patternFieldText(nested, PatternField::askThat), "{\"a\":{\"b\":[1,2]}}");
    PatternEditorState editor{TriggerModel(nested)};
    // A refused edit yields no trigger, but the editor remembers the fault and reports it as
    // blocking until an acceptable text for the field clears it. That is why one editor object
    // serves both edits.
    EXPECT_FALSE(editor.edit(nested, PatternField::askThat, "[1]").has_value());
    EXPECT_EQ(editor.blockingMessages(), std::vector<std::string>{"\"That\" must be a JSON object"});
    EXPECT_TRUE(editor.edit(nested, PatternField::askThat, "{}").has_value());
    EXPECT_TRUE(editor.blockingMessages().empty());
    // Deeper than any check needs: refused by the bounded reader, not parsed.
    EXPECT_TRUE(askThatTextError(std::string(100, '[') + std::string(100, ']')).has_value());
    // An unknown kind has no fields to edit and gives an empty list instead of failing.
    EXPECT_TRUE(patternEditorFields("Weird").empty());
}

// Catches the start date field showing the full date where the precision shortens it.
TEST_F(TriggerEditorStatesTest, FromDayTextFollowsThePrecision) {
    EXPECT_EQ(fromDayText(std::nullopt, std::nullopt), "Unspecified");
    // A date is shortened only when nothing is lost. Year precision drops month and day for
    // January 1 alone, so February 1 is still written in full.
    EXPECT_EQ(fromDayText(CivilDate{2026, 1, 1}, PeriodAttr::year), "2026");
    EXPECT_EQ(fromDayText(CivilDate{2026, 2, 1}, PeriodAttr::year), "2026-02-01");
    // Month precision drops the day only when it is the first: "2026-02" for February 1, but the
    // full date for February 3.
    EXPECT_EQ(fromDayText(CivilDate{2026, 2, 1}, PeriodAttr::month), "2026-02");
    EXPECT_EQ(fromDayText(CivilDate{2026, 2, 3}, PeriodAttr::month), "2026-02-03");
    // Without a precision even January 1 is shown in full, since nothing says that the day is not
    // meant.
    EXPECT_EQ(fromDayText(CivilDate{2026, 1, 1}, std::nullopt), "2026-01-01");
}

// Catches menu entries in the wrong order, without their examples, or with a separator left
// behind when a kind has no examples.
TEST_F(TriggerEditorStatesTest, AddMenuEntriesCarryTheirExamples) {
    // The examples for weekly, monthly and yearly stay empty, so those entries have to show their
    // name alone.
    TriggerExample examples;
    examples.daily = "every day";
    examples.daily2 = "every 3 days";
    examples.whatIf = "when rain";
    const std::vector<AddTriggerMenuEntry> entries = addTriggerMenuEntries(examples);
    // The loop below indexes order by the number of entries, so a wrong count must stop the test
    // before it reads past the array.
    ASSERT_EQ(entries.size(), 5u);
    const EasyTriggerPattern order[] = {EasyTriggerPattern::daily, EasyTriggerPattern::weekly, EasyTriggerPattern::monthly,
                                        EasyTriggerPattern::yearly, EasyTriggerPattern::whatIf};
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].pattern, order[i]);
    // The two daily examples are joined with a comma behind a single separator.
    EXPECT_EQ(entries[0].text, "Daily — e.g., every day, every 3 days");
    EXPECT_EQ(entries[1].text, "Weekly");
    EXPECT_EQ(entries[4].text, "What If — e.g., when rain");
}

// Catches a tile titled by a translated or wrong kind, or an easy title given to a trigger no easy
// pattern reads.
TEST_F(TriggerEditorStatesTest, TileTitlesFollowTheEasyPattern) {
    const DateLocaleNames names = dateLocaleNamesFor("en");
    // A fixed day keeps the descriptions from depending on when the test runs.
    const CivilDate today{2026, 3, 10};
    struct Case {
        TriggerModel trigger;
        const char* title;
    };
    // The token decides the title: "15" is monthly and "3-15" is yearly, but "Jan" fits no easy
    // pattern and falls back to the kind's name. With "2week" it is the on list that makes the
    // trigger weekly, even when last is set too; last alone is not enough.
    const Case cases[] = {
        {DateRP{.every = TextList{"day"}}, "daily"},
        {DateRP{.every = TextList{"Mon", "Fri"}}, "weekly"},
        {DateRP{.every = TextList{"15"}}, "monthly"},
        {DateRP{.every = TextList{"3-15"}}, "yearly"},
        {DateRP{.every = TextList{"Jan"}}, "DateRP"},
        {AdvancedRP{.every = "2week", .on = TextList{"Mon"}, .last = TextList{"1day"}}, "weekly"},
        {AdvancedRP{.every = "2week", .last = TextList{"1day"}}, "AdvancedRP"},
        {AdvancedRP{.every = "3month", .on = TextList{"2-3"}}, "monthly"},
        {DependP{.ifValue = "rain"}, "whatIf"},
        {DynCheckP{}, "DynCheckP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toJson(c.trigger).dump());
        const TriggerTileView view = triggerTileView(c.trigger, names, today);
        EXPECT_EQ(view.title, c.title);
        // The wording is not compared here; a tile must only have some description, even for an
        // empty DynCheckP.
        EXPECT_FALSE(view.description.empty());
    }
    // The boundary lies between one and two: the match choice is hidden at 1 and shown from 2.
    EXPECT_FALSE(showsMatchChoice(1));
    EXPECT_TRUE(showsMatchChoice(2));
}
