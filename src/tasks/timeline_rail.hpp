// The narrow column beside each row of the day timeline: its block colour follows the entry
// (done, open, potential), its bar marks overlaps and crossings in the error colour, free time
// in light fades, and the current time with a ringed dot. Consecutive rows form one rail with
// rounded ends only at the top of the first and the bottom of the last.
//
// What is painted (colours, gradient stops, rectangles, the dot) is computed apart from the
// widget, so it can be checked without a display.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "model/color.hpp"
#include "model/task_wrapper.hpp"
#include "tasks/day_timeline.hpp"

typedef struct _cairo cairo_t;

namespace Gtk {
class Widget;
}

namespace ksv {

namespace theme {
struct ColorScheme;
}

inline constexpr double kTimelineRailWidth = 10;
// Between the rail and the tile.
inline constexpr int kTimelineRailSpacing = 6;
// Below the last entry's rail.
inline constexpr int kTimelineRailBottomSpace = 8;
inline constexpr double kTimelineRailBarWidth = 3;
inline constexpr double kTimelineRailDotSize = 8;
// The ring under the dot, in the block colour.
inline constexpr double kTimelineRailRingScale = 1.6;

enum class TimelineRailBlock { done, open, potential };
TimelineRailBlock timelineRailBlock(const TaskWrapper& entry);

// The colours a rail paints with, from the theme.
struct TimelineRailColours {
    Color block;   // the rail's background, by the entry
    Color light;   // primary at 45 %
    Color strong;  // error at 90 %
    Color screen;  // the window's background, under the light colour where the bar is solid
    friend bool operator==(const TimelineRailColours&, const TimelineRailColours&) = default;
};
TimelineRailColours timelineRailColours(TimelineRailBlock block, const theme::ColorScheme& scheme);

// `top` drawn over `bottom` (source-over), as the screen shows the two.
Color colourOver(Color top, Color bottom);
// The colour with its alpha replaced by round(opacity * 255).
Color colourWithOpacity(Color c, double opacity);

struct RailGradientStop {
    double offset = 0;  // 0 at the bar's top edge, 1 at its bottom edge
    Color color;
    friend bool operator==(const RailGradientStop&, const RailGradientStop&) = default;
};

// The bar's fill as stops from top to bottom (a solid fill has two equal stops) and the colour
// of the current-time dot.
struct RailBarPaint {
    std::vector<RailGradientStop> stops;
    Color dotColor;
    friend bool operator==(const RailBarPaint&, const RailBarPaint&) = default;
};
RailBarPaint railBarPaint(const TaskTimelineStyle& style, const TimelineRailColours& colours);

struct RailRect {
    double x = 0, y = 0, width = 0, height = 0;
    double topRadius = 0;     // both top corners
    double bottomRadius = 0;  // both bottom corners
    friend bool operator==(const RailRect&, const RailRect&) = default;
};

// Where a rail of the given size (the margins already taken off) draws its block, its bar and,
// when the current time is on it, the centre of the dot.
struct TimelineRailGeometry {
    RailRect block;
    RailRect bar;
    std::optional<double> dotCenterY;
    double dotCenterX = 0;
};
TimelineRailGeometry timelineRailGeometry(double width, double height, bool isFirst, bool isLast,
                                          std::optional<double> currentTimeRatio);

// Paints one rail into a canvas of its size: block, ring, bar, dot.
void paintTimelineRail(cairo_t* cr, const TimelineRailGeometry& geometry, const TimelineRailColours& colours,
                       const RailBarPaint& bar);

class TimelineRail {
public:
    TimelineRail();
    ~TimelineRail();
    TimelineRail(const TimelineRail&) = delete;
    TimelineRail& operator=(const TimelineRail&) = delete;

    Gtk::Widget& widget();
    // Redraws only when something it draws changed.
    void update(const TaskWrapper& entry, bool isFirst, bool isLast, const TaskTimelineStyle& style, bool onRight);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
