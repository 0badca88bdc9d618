// The swipe row's rules without a display: when a pointer move is a swipe and when it is left to
// the list, where a released swipe comes to rest, the touchpad's scroll with its stop, and the
// panes' widths.
#include <gtest/gtest.h>

#include "app/widgets/swipe_row_model.hpp"

using namespace ksv;

namespace {

// A row of 400 px with a 25 % start pane of one action and a 40 % end pane of two (a task).
SwipeRowModel taskRow() {
    SwipeRowModel m;
    m.setPanes({.startShare = 0.25, .endShare = 0.4, .startActions = 1, .endActions = 2});
    m.setWidth(400);
    return m;
}

// Drags from x 200 to x 200 + dx (y kept) and releases; whether it was a swipe.
bool dragBy(SwipeRowModel& m, double dx, double dy = 0) {
    m.press(200, 50);
    m.motion(200 + dx / 2, 50 + dy / 2);
    m.motion(200 + dx, 50 + dy);
    return m.release();
}

}  // namespace

// Catches panes sized by another share than their own, actions that do not split their pane
// evenly, and a pane offered although it has no action.
TEST(SwipeRowModelTest, PaneWidthsFollowTheirShares) {
    SwipeRowModel m = taskRow();
    EXPECT_EQ(m.paneWidth(SwipeSide::start), 100);
    EXPECT_EQ(m.paneWidth(SwipeSide::end), 160);
    EXPECT_EQ(m.actionWidth(SwipeSide::end), 80);
    EXPECT_EQ(m.actionWidth(SwipeSide::start), 100);

    SwipeRowModel none;
    none.setPanes({.startShare = 0.25, .endShare = 0.5, .startActions = 0, .endActions = 2});
    none.setWidth(400);
    EXPECT_FALSE(none.hasPane(SwipeSide::start));
    EXPECT_EQ(none.paneWidth(SwipeSide::end), 200);
    // Nothing to show towards the end: the row does not move that way.
    none.press(100, 10);
    none.motion(180, 10);
    EXPECT_EQ(none.offset(), 0);
    none.release();
    EXPECT_EQ(none.openSide(), SwipeSide::none);
}

// Catches a vertical drag taken from the list (it must scroll), a small jitter taken for a swipe
// (a click must stay a click), a swipe that moves beyond its pane, and released swipes that
// settle on the wrong side of the open threshold, both when opening and when swiping back.
TEST(SwipeRowModelTest, DragsOpenAndCloseByThreshold) {
    struct Case {
        const char* name;
        SwipeSide openBefore;
        double dx, dy;
        bool swipe;
        SwipeSide after;
    };
    const Case cases[] = {
        {"a vertical drag belongs to the list", SwipeSide::none, 10, 80, false, SwipeSide::none},
        {"a jitter is a click", SwipeSide::none, 4, 2, false, SwipeSide::none},
        {"towards the start, far enough: the end pane opens", SwipeSide::none, -70, 5, true, SwipeSide::end},
        {"towards the start, too short: it closes again", SwipeSide::none, -50, 0, true, SwipeSide::none},
        {"towards the end: the start pane opens", SwipeSide::none, 40, 0, true, SwipeSide::start},
        {"beyond the pane it stops at the pane", SwipeSide::none, 900, 0, true, SwipeSide::start},
        {"an open pane swiped back a little stays", SwipeSide::end, 40, 0, true, SwipeSide::end},
        {"an open pane swiped back far enough closes", SwipeSide::end, 60, 0, true, SwipeSide::none},
        {"an open start pane swiped all the way over shows the end pane", SwipeSide::start, -300, 0, true,
         SwipeSide::end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwipeRowModel m = taskRow();
        m.open(c.openBefore);
        EXPECT_EQ(dragBy(m, c.dx, c.dy), c.swipe);
        EXPECT_EQ(m.openSide(), c.after);
        const double expected = c.after == SwipeSide::start ? 100 : c.after == SwipeSide::end ? -160 : 0;
        EXPECT_EQ(m.offset(), expected);
        EXPECT_FALSE(m.moving());
    }
    // While the finger is down the row follows it, within its panes.
    SwipeRowModel m = taskRow();
    m.press(200, 50);
    EXPECT_EQ(m.motion(170, 52), SwipeClaim::swipe);
    EXPECT_EQ(m.offset(), -30);
    EXPECT_EQ(m.shownSide(), SwipeSide::end);
    m.motion(-400, 52);
    EXPECT_EQ(m.offset(), -160);
    // Once a swipe, a later vertical wobble does not hand it to the list.
    EXPECT_EQ(m.motion(-400, 200), SwipeClaim::swipe);
}

// Catches a touchpad scroll that swallows the list's vertical scrolling, one that never settles
// at its stop, and the end pane opened by the wrong sign of dx.
TEST(SwipeRowModelTest, TouchpadScrollsSwipeSidewaysOnly) {
    SwipeRowModel m = taskRow();
    // Vertical: none of it is taken, stop included.
    EXPECT_FALSE(m.scroll(0.2, 3, false));
    EXPECT_FALSE(m.scroll(0, 6, false));
    EXPECT_FALSE(m.scroll(0, 0, true));
    EXPECT_EQ(m.offset(), 0);

    // Sideways, content moving towards the start (dx above 0): the end pane, settled at the stop.
    EXPECT_TRUE(m.scroll(2, 0.5, false));
    EXPECT_TRUE(m.scroll(30, 1, false));
    EXPECT_TRUE(m.scroll(40, -3, false));  // a vertical part once the swipe is on stays the row's
    EXPECT_EQ(m.openSide(), SwipeSide::none);
    EXPECT_TRUE(m.scrolling());
    EXPECT_TRUE(m.scroll(0, 0, true));
    EXPECT_EQ(m.openSide(), SwipeSide::end);
    EXPECT_EQ(m.offset(), -160);

    // And back: closed again. A gesture that never sends its stop settles by endScroll().
    EXPECT_TRUE(m.scroll(-30, 0, false));
    EXPECT_TRUE(m.scroll(-40, 0, false));
    m.endScroll();
    EXPECT_EQ(m.openSide(), SwipeSide::none);
    EXPECT_FALSE(m.scrolling());

    EXPECT_TRUE(m.scroll(-10, 0, false));
    EXPECT_TRUE(m.scroll(-30, 0, false));
    EXPECT_TRUE(m.scroll(0, 0, true));
    EXPECT_EQ(m.openSide(), SwipeSide::start);
}

// Catches an open pane that loses its place when the row is laid out at another width, and
// panes that stay open after their actions went away.
TEST(SwipeRowModelTest, OpenPaneFollowsWidthAndActions) {
    SwipeRowModel m = taskRow();
    m.open(SwipeSide::end);
    m.setWidth(500);
    EXPECT_EQ(m.offset(), -200);
    m.setPanes({.startShare = 0.25, .endShare = 0.4, .startActions = 1, .endActions = 0});
    EXPECT_EQ(m.openSide(), SwipeSide::none);
    EXPECT_EQ(m.offset(), 0);
    m.open(SwipeSide::end);
    EXPECT_EQ(m.openSide(), SwipeSide::none);
}
