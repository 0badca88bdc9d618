// Where a dialog's frame goes over its owner: centred on it, and never partly off the work area
// (a small quick-add window near a screen edge owns a taller sheet).
#include <gtest/gtest.h>

#include "app/widgets/modal_dialog.hpp"

using namespace ksv;

namespace {

// Runs dialogFramePlace over a table of owners, frames and work areas and compares the frame's
// top-left corner. Each axis is centred on the owner first, then held inside the work area.
TEST(DialogPlaceTest, CentresOnTheOwnerAndKeepsTheWholeFrameOnTheWorkArea) {
    const Rect screen{0, 0, 1600, 1000};
    struct Case {
        const char* what;
        Rect owner;
        Size frame;
        Rect area;
        Point expected;
    };
    // Rectangles are x, y, width, height. Near the right edge, centring gives x = 1500 + 150 - 250
    // = 1400, but the frame must end by 1600, so x is 1100. Under the panel, y = 20 + 50 - 150 =
    // -80 moves to the area's top, 30, not to 0. A frame larger than the area cannot fit, so its
    // left or top edge stays on the area's: height 1200 in 1000 gives y = 0, not -200.
    const Case cases[] = {
        {"smaller than its owner", {100, 100, 800, 600}, {400, 300}, screen, {300, 250}},
        {"larger than its owner, room around it", {560, 370, 480, 260}, {520, 500}, screen, {540, 250}},
        {"taller than the owner's half of the screen", {560, 700, 480, 260}, {520, 640}, screen, {540, 360}},
        {"owner near the left edge", {-40, 300, 300, 200}, {500, 300}, screen, {0, 250}},
        {"owner near the right edge", {1500, 300, 300, 200}, {500, 300}, screen, {1100, 250}},
        {"owner above the top", {600, -150, 300, 200}, {400, 400}, screen, {550, 0}},
        {"a panel takes the top of the screen", {600, 20, 300, 100}, {400, 300}, {0, 30, 1600, 970}, {550, 30}},
        {"a second monitor to the right", {2000, 500, 400, 300}, {600, 700}, {1600, 0, 1280, 1024}, {1900, 300}},
        {"taller than the work area", {600, 300, 300, 200}, {400, 1200}, screen, {550, 0}},
        {"wider than the work area", {600, 300, 300, 200}, {1800, 300}, screen, {0, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Point p = dialogFramePlace(c.owner, c.frame, c.area);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

}  // namespace
