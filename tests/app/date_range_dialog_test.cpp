// The date-range dialog without a display: its start and end, the quick ranges and the bounds
// each row gives the date picker.
#include <gtest/gtest.h>

#include "app/widgets/date_picker.hpp"
#include "app/widgets/date_range_dialog_state.hpp"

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
