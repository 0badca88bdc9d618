// The collapsing filter header's fade rule.
#include <gtest/gtest.h>

#include "app/widgets/filter_header.hpp"

using namespace ksv;

// t = x / 240; the content fades as 1 - t within 0..1 and stops taking taps, and the compact
// bar shows fully, only once t passes 0.6 (not at 0.6 itself).
TEST(FilterHeaderTest, FadeAndSwitchFollowTheShrinkOffset) {
    struct Case {
        double x, expanded;
        bool takesTaps;
        double bar;
    };
    const Case cases[] = {
        {0, 1.0, true, 0.0},    {120, 0.5, true, 0.0},  {144, 0.4, true, 0.0}, {145, 1 - 145.0 / 240, false, 1.0},
        {150, 0.375, false, 1.0}, {240, 0.0, false, 1.0}, {400, 0.0, false, 1.0}, {-24, 1.0, true, 0.0},
    };
    for (const auto& c : cases) {
        FilterHeaderLayers l = filterHeaderLayers(c.x);
        EXPECT_NEAR(l.expandedOpacity, c.expanded, 1e-9) << "x = " << c.x;
        EXPECT_EQ(l.expandedTakesTaps, c.takesTaps) << "x = " << c.x;
        EXPECT_EQ(l.barOpacity, c.bar) << "x = " << c.x;
    }
}
