// The date-range dialog without a display: its start and end, the quick ranges and the bounds
// each row gives the date picker; and the date picker's words and readings: the day it says, the
// day its field writes and reads in each language, and the day each key moves to.
#include <gtest/gtest.h>

#include "app/widgets/date_picker.hpp"
#include "app/widgets/date_range_dialog_state.hpp"
#include "model/task_date_time.hpp"

using namespace ksv;

// Catches a week that starts on Sunday, a month start taken from the wrong month, off-by-one
// spans ("Last 7 Days" must hold seven days, the last one included), or a start that ignores the
// dialog's first date.
TEST(DateRangeDialogTest, QuickRangesEndOnTheLastDate) {
    struct Case {
        const char* what;
        QuickRange range;
        CivilDate first, last;
        CivilDate start;
    };
    const CivilDate farBack{2000, 1, 1};
    const Case cases[] = {
        {"week of a Sunday", QuickRange::thisWeek, farBack, {2024, 3, 10}, {2024, 3, 4}},
        {"week of a Monday", QuickRange::thisWeek, farBack, {2024, 3, 4}, {2024, 3, 4}},
        {"week across a year end", QuickRange::thisWeek, farBack, {2025, 1, 2}, {2024, 12, 30}},
        {"last 7 days", QuickRange::last7Days, farBack, {2024, 3, 10}, {2024, 3, 4}},
        {"last 7 days across a leap day", QuickRange::last7Days, farBack, {2024, 3, 2}, {2024, 2, 25}},
        {"this month", QuickRange::thisMonth, farBack, {2024, 3, 10}, {2024, 3, 1}},
        {"this month on its first day", QuickRange::thisMonth, farBack, {2024, 3, 1}, {2024, 3, 1}},
        {"last 30 days", QuickRange::last30Days, farBack, {2024, 3, 10}, {2024, 2, 10}},
        {"last 30 days, first date 10 days back", QuickRange::last30Days, {2024, 2, 29}, {2024, 3, 10}, {2024, 2, 29}},
        {"this week, first date mid-week", QuickRange::thisWeek, {2024, 3, 7}, {2024, 3, 10}, {2024, 3, 7}},
        {"this month, first date mid-month", QuickRange::thisMonth, {2024, 3, 5}, {2024, 3, 10}, {2024, 3, 5}},
    };
    for (const Case& c : cases) {
        const DateRange r = quickRangeOf(c.range, c.first, c.last);
        EXPECT_EQ(r.start, c.start) << c.what;
        EXPECT_EQ(r.end, c.last) << c.what;
    }
}

// Catches a set-up that does not start on the last date without an initial range, a chip that
// leaves the end, or row bounds that use the dialog's bounds where the other row's date belongs.
TEST(DateRangeDialogTest, StateFollowsRowsAndChips) {
    DateRangeDialogState plain({2024, 1, 1}, {2024, 3, 10});
    EXPECT_EQ(plain.range(), (DateRange{{2024, 3, 10}, {2024, 3, 10}}));

    DateRangeDialogState s({2024, 1, 1}, {2024, 3, 10}, DateRange{{2024, 2, 1}, {2024, 2, 20}});
    EXPECT_EQ(s.range(), (DateRange{{2024, 2, 1}, {2024, 2, 20}}));
    const DatePickRequest startPick = s.startPick();
    EXPECT_EQ(startPick.initial, (CivilDate{2024, 2, 1}));
    EXPECT_EQ(startPick.first, (CivilDate{2024, 1, 1}));
    EXPECT_EQ(startPick.last, (CivilDate{2024, 2, 20}));
    const DatePickRequest endPick = s.endPick();
    EXPECT_EQ(endPick.initial, (CivilDate{2024, 2, 20}));
    EXPECT_EQ(endPick.first, (CivilDate{2024, 2, 1}));
    EXPECT_EQ(endPick.last, (CivilDate{2024, 3, 10}));

    s.applyQuickRange(QuickRange::last7Days);
    EXPECT_EQ(s.range(), (DateRange{{2024, 3, 4}, {2024, 3, 10}}));
    s.setStart({2024, 3, 6});
    EXPECT_EQ(s.endPick().first, (CivilDate{2024, 3, 6}));
}

// Catches a picker that lets a day outside its bounds through, or fixed bounds other than
// 2020-01-01 and 2050-01-01.
TEST(DateRangeDialogTest, PickableDatesStayWithinTheBounds) {
    EXPECT_EQ(earliestPickableDate(), (CivilDate{2020, 1, 1}));
    EXPECT_EQ(latestPickableDate(), (CivilDate{2050, 1, 1}));
    const CivilDate first{2024, 1, 10}, last{2024, 2, 5};
    struct Case {
        CivilDate date, nearest;
    };
    const Case cases[] = {{{2024, 1, 9}, first}, {{2024, 1, 10}, first}, {{2024, 1, 20}, {2024, 1, 20}},
                          {{2024, 2, 5}, last},  {{2024, 2, 6}, last},   {{1999, 12, 31}, first}};
    for (const Case& c : cases) EXPECT_EQ(nearestPickableDate(c.date, first, last), c.nearest);
    // Crossed bounds (a start after the end): the picker opens on the first bound.
    EXPECT_EQ(nearestPickableDate({2024, 3, 1}, last, first), last);
    EXPECT_EQ(nearestPickableDate({2024, 1, 1}, last, first), last);
}

namespace {
const CivilDate dpFirst = earliestPickableDate();
const CivilDate dpLast = latestPickableDate();

struct DpLanguageGuard {
    explicit DpLanguageGuard(Language l) : was(AppLocalizations::current().language()) { AppLocalizations::setCurrent(l); }
    ~DpLanguageGuard() { AppLocalizations::setCurrent(was); }
    Language was;
};
}  // namespace

// Catches a day said without its weekday or in another language's order, a weekday taken from
// the process's zone, and a field form that pads wrongly or puts the parts in the wrong order.
TEST(DatePickerStateTest, SaysAndWritesTheDayInEachLanguage) {
    struct Case {
        Language language;
        CivilDate date;
        const char* spoken;
        const char* typed;
    };
    const Case cases[] = {
        {Language::en, {2027, 3, 15}, "Monday, March 15, 2027", "03/15/2027"},
        {Language::es, {2027, 3, 15}, "lunes, 15 de marzo de 2027", "15/03/2027"},
        {Language::zh, {2027, 3, 15}, "2027年3月15日星期一", "2027/03/15"},
        {Language::ja, {2027, 3, 15}, "2027年3月15日月曜日", "2027/03/15"},
        {Language::en, {2028, 2, 29}, "Tuesday, February 29, 2028", "02/29/2028"},
        {Language::es, {2026, 12, 31}, "jueves, 31 de diciembre de 2026", "31/12/2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spokenDate(c.date, c.language), c.spoken) << c.typed;
        EXPECT_EQ(typedDate(c.date, c.language), c.typed) << c.spoken;
    }
}

// Catches a reader that takes the wrong order for a language, lets a month or day overflow into
// the next (2027-02-30 as 2 March), accepts two-digit years or stray text, or lets a day out of
// the bounds through; every form written by typedDate must read back as its day.
TEST(DatePickerStateTest, ReadsTypedDates) {
    struct Case {
        const char* text;
        Language language;
        TypedDateReading reading;
    };
    const auto day = [](std::int64_t y, int m, int d) { return TypedDateReading{CivilDate{y, m, d}, TypedDateError::none}; };
    const auto fails = [](TypedDateError e) { return TypedDateReading{std::nullopt, e}; };
    const Case cases[] = {
        {"2027-03-15", Language::en, day(2027, 3, 15)},
        {"2027-03-15", Language::es, day(2027, 3, 15)},
        {"2027-3-5", Language::ja, day(2027, 3, 5)},
        {"  03/15/2027 ", Language::en, day(2027, 3, 15)},
        {"3/5/2027", Language::en, day(2027, 3, 5)},
        {"15/03/2027", Language::es, day(2027, 3, 15)},
        {"15.3.2027", Language::es, day(2027, 3, 15)},
        {"5/3/2027", Language::es, day(2027, 3, 5)},
        {"2027/03/15", Language::zh, day(2027, 3, 15)},
        {"2027年3月15日", Language::zh, day(2027, 3, 15)},
        {"2027年3月15日", Language::ja, day(2027, 3, 15)},
        {"2028-02-29", Language::en, day(2028, 2, 29)},
        {"2000-02-29", Language::en, fails(TypedDateError::outOfRange)},  // a leap day, before the bounds
        {"2027-02-29", Language::en, fails(TypedDateError::noSuchDate)},
        {"2100-02-29", Language::en, fails(TypedDateError::noSuchDate)},  // no leap day in 2100
        {"2027-02-30", Language::en, fails(TypedDateError::noSuchDate)},
        {"04/31/2027", Language::en, fails(TypedDateError::noSuchDate)},
        {"15/03/2027", Language::en, fails(TypedDateError::noSuchDate)},  // month 15 in English
        {"13/01/2027", Language::es, day(2027, 1, 13)},
        {"01/13/2027", Language::es, fails(TypedDateError::noSuchDate)},
        {"2027-00-10", Language::en, fails(TypedDateError::noSuchDate)},
        {"2027-05-00", Language::en, fails(TypedDateError::noSuchDate)},
        {"2019-12-31", Language::en, fails(TypedDateError::outOfRange)},
        {"2050-01-02", Language::en, fails(TypedDateError::outOfRange)},
        {"2050-01-01", Language::en, day(2050, 1, 1)},
        {"", Language::en, fails(TypedDateError::empty)},
        {"   ", Language::zh, fails(TypedDateError::empty)},
        {"03/15/27", Language::en, fails(TypedDateError::unreadable)},
        {"15/03/2027", Language::zh, fails(TypedDateError::unreadable)},  // year first in Chinese
        {"2027-03", Language::en, fails(TypedDateError::unreadable)},
        {"2027-03-15-01", Language::en, fails(TypedDateError::unreadable)},
        {"2027--15", Language::en, fails(TypedDateError::unreadable)},
        {"2027-003-15", Language::en, fails(TypedDateError::unreadable)},
        {"March 15, 2027", Language::en, fails(TypedDateError::unreadable)},
        {"tomorrow", Language::es, fails(TypedDateError::unreadable)},
        {"2027-03-15x", Language::en, fails(TypedDateError::unreadable)},
    };
    for (const Case& c : cases) {
        const TypedDateReading r = readTypedDate(c.text, c.language, dpFirst, dpLast);
        EXPECT_EQ(r.error, c.reading.error) << '"' << c.text << '"';
        EXPECT_EQ(r.date, c.reading.date) << '"' << c.text << '"';
    }
    for (const Language l : {Language::en, Language::zh, Language::ja, Language::es}) {
        for (const CivilDate d : {CivilDate{2020, 1, 1}, CivilDate{2028, 2, 29}, CivilDate{2049, 12, 31}}) {
            EXPECT_EQ(readTypedDate(typedDate(d, l), l, dpFirst, dpLast).date, std::optional(d)) << typedDate(d, l);
        }
    }
}

// Catches a message left empty for a failed reading, a range written in ISO where the field asks
// for another form, and words that do not follow the display language.
TEST(DatePickerStateTest, SaysWhyATypedDateIsRefused) {
    DpLanguageGuard english(Language::en);
    EXPECT_EQ(typedDateMessage(TypedDateError::none, dpFirst, dpLast), "");
    EXPECT_EQ(typedDateMessage(TypedDateError::noSuchDate, dpFirst, dpLast), "No such date");
    EXPECT_EQ(typedDateMessage(TypedDateError::unreadable, dpFirst, dpLast), "Not a date: type it as MM/DD/YYYY or YYYY-MM-DD");
    EXPECT_EQ(typedDateMessage(TypedDateError::outOfRange, dpFirst, dpLast), "Choose a date from 01/01/2020 to 01/01/2050");
    EXPECT_EQ(typedDateMessage(TypedDateError::empty, dpFirst, dpLast), "Type a date, or pick one in the calendar");
    AppLocalizations::setCurrent(Language::es);
    EXPECT_EQ(typedDateMessage(TypedDateError::noSuchDate, dpFirst, dpLast), "Esa fecha no existe");
    EXPECT_EQ(typedDateMessage(TypedDateError::outOfRange, {2024, 3, 1}, {2024, 3, 10}),
              "Elige una fecha entre 01/03/2024 y 10/03/2024");
}

// Catches a month step that overflows a short month, a week step that lands a day off, a year
// step off a leap day, and a step that leaves the bounds instead of stopping at them.
TEST(DatePickerStateTest, KeysStepTheDayWithinTheBounds) {
    struct Case {
        CivilDate from;
        DayStep step;
        CivilDate first, last;
        CivilDate to;
    };
    const Case cases[] = {
        {{2026, 12, 31}, DayStep::nextDay, dpFirst, dpLast, {2027, 1, 1}},
        {{2027, 3, 1}, DayStep::previousDay, dpFirst, dpLast, {2027, 2, 28}},
        {{2026, 12, 28}, DayStep::nextWeek, dpFirst, dpLast, {2027, 1, 4}},
        {{2028, 3, 6}, DayStep::previousWeek, dpFirst, dpLast, {2028, 2, 28}},
        {{2027, 1, 31}, DayStep::nextMonth, dpFirst, dpLast, {2027, 2, 28}},
        {{2028, 1, 31}, DayStep::nextMonth, dpFirst, dpLast, {2028, 2, 29}},
        {{2026, 12, 15}, DayStep::nextMonth, dpFirst, dpLast, {2027, 1, 15}},
        {{2027, 1, 15}, DayStep::previousMonth, dpFirst, dpLast, {2026, 12, 15}},
        {{2028, 2, 29}, DayStep::nextYear, dpFirst, dpLast, {2029, 2, 28}},
        {{2028, 2, 29}, DayStep::previousYear, dpFirst, dpLast, {2027, 2, 28}},
        {{2028, 2, 14}, DayStep::monthEnd, dpFirst, dpLast, {2028, 2, 29}},
        {{2028, 2, 14}, DayStep::monthStart, dpFirst, dpLast, {2028, 2, 1}},
        {{2020, 1, 1}, DayStep::previousDay, dpFirst, dpLast, {2020, 1, 1}},
        {{2049, 12, 20}, DayStep::nextMonth, dpFirst, dpLast, {2050, 1, 1}},
        {{2024, 3, 8}, DayStep::nextWeek, {2024, 3, 1}, {2024, 3, 10}, {2024, 3, 10}},
        {{2024, 3, 4}, DayStep::monthStart, {2024, 3, 2}, {2024, 3, 10}, {2024, 3, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steppedDate(c.from, c.step, c.first, c.last), c.to)
            << formatDate(c.from) << " step " << static_cast<int>(c.step);
    }
}
