/*
 * Draws the narrow rail beside a task row: a background block, a vertical bar whose gradient shows
 * conflicts or free time, and a dot at the current time. Pure functions work out the colours, the
 * gradient stops and the geometry, and paintTimelineRail puts them on a cairo context. The widget
 * holds only the row's state and computes the rest afresh at each draw, so a theme change needs no
 * more than a redraw. TimelineRail::update is the way new state gets in, and it skips the redraw
 * when nothing changed.
 */
#include "tasks/timeline_rail.hpp"

#include <cairo.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/theme/app_theme.hpp"

namespace ksv {

namespace {

constexpr double kRailBlockRadius = 3;
constexpr double kRailBarRadius = 1;
constexpr double kRailInnerSpace = 4;
// How far the ring under the dot reaches past the rail: half the ring's width beyond the rail
// sideways, and its radius above the top or below the bottom edge.
constexpr int kRailOverdrawX = 2;
constexpr int kRailOverdrawY = 7;

// Turns a share into a colour byte, with values outside 0 to 1 clamped: 0.5 gives 127.5, rounded
// to 128.
int railByte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The radii are capped at half the width and height so that opposite corners cannot overlap: a
// radius of 3 on a rectangle 4 high becomes 2. The arcs run clockwise from the top right, and
// cairo joins them with straight lines. A radius of 0 leaves a square corner.
void railRoundedRect(cairo_t* cr, const RailRect& r) {
    const double t = std::min({r.topRadius, r.width / 2, r.height / 2});
    const double b = std::min({r.bottomRadius, r.width / 2, r.height / 2});
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width - t, r.y + t, t, -pi / 2, 0);
    cairo_arc(cr, r.x + r.width - b, r.y + r.height - b, b, 0, pi / 2);
    cairo_arc(cr, r.x + b, r.y + r.height - b, b, pi / 2, pi);
    cairo_arc(cr, r.x + t, r.y + t, t, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void railSetColour(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha()); }

void railFillCircle(cairo_t* cr, double x, double y, double diameter, Color c) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, diameter / 2, 0, 2 * std::numbers::pi);
    railSetColour(cr, c);
    cairo_fill(cr);
}

}  // namespace

// An entry that is not a stored task counts as potential, whatever else it holds.
TimelineRailBlock timelineRailBlock(const TaskWrapper& entry) {
    const auto* task = entry.asTask();
    if (!task) return TimelineRailBlock::potential;
    return task->task.done ? TimelineRailBlock::done : TimelineRailBlock::open;
}

// Replaces the alpha and does not multiply it, so any transparency c already had is lost.
Color colourWithOpacity(Color c, double opacity) {
    return Color::fromArgb(railByte(opacity), c.red8(), c.green8(), c.blue8());
}

// Source-over mixing with channels that are not premultiplied, hence the division by the resulting
// alpha. White at 0.5 over opaque black gives alpha 0.5 + 1 * 0.5 = 1 and channels of 0.5. Two
// fully transparent colours return early, as the division would be by zero.
Color colourOver(Color top, Color bottom) {
    const double ta = top.alpha(), ba = bottom.alpha();
    const double a = ta + ba * (1 - ta);
    if (a <= 0) return Color(0);
    const auto channel = [&](double t, double b) { return (t * ta + b * ba * (1 - ta)) / a; };
    return Color::fromArgb(railByte(a), railByte(channel(top.red(), bottom.red())),
                           railByte(channel(top.green(), bottom.green())),
                           railByte(channel(top.blue(), bottom.blue())));
}

TimelineRailColours timelineRailColours(TimelineRailBlock block, const theme::ColorScheme& scheme) {
    TimelineRailColours c;
    switch (block) {
        case TimelineRailBlock::done:
            c.block = colourWithOpacity(scheme.surfaceContainerHighest, 0.5);
            break;
        case TimelineRailBlock::open:
            c.block = scheme.surface;
            break;
        case TimelineRailBlock::potential:
            c.block = colourWithOpacity(scheme.surface, 0.6);
            break;
    }
    c.light = colourWithOpacity(scheme.primary, 0.45);
    c.strong = colourWithOpacity(scheme.error, 0.9);
    c.screen = scheme.surface;
    return c;
}

// The ratios are the shares of the bar that fade at its top and bottom. With 0.25 at both ends and
// a conflict, the stops are strong at 0, light at 0.25 and 0.75, and strong at 1. An end with
// ratio 0 stays light up to its edge.
RailBarPaint railBarPaint(const TaskTimelineStyle& style, const TimelineRailColours& colours) {
    const double t = std::clamp(style.topGradientRatio, 0.0, 1.0);
    const double b = std::clamp(style.bottomGradientRatio, 0.0, 1.0);
    // The light colour is translucent, so it is mixed with the screen colour first; otherwise the
    // bar would show through a dot painted over it.
    const Color lightOnScreen = colourOver(colours.light, colours.screen);
    if (t == 0 && b == 0) return {{{0, lightOnScreen}, {1, lightOnScreen}}, lightOnScreen};
    const bool freeTime = style.conflict == TimelineConflict::freeTime;
    // Here the two fades meet or overlap and leave no light stretch between them, so the whole bar
    // takes the strong colour.
    if (!freeTime && t + b >= 1) return {{{0, colours.strong}, {1, colours.strong}}, colours.strong};
    // Free time fades to the light colour made transparent, so no grey creeps into the fade.
    const Color end = freeTime ? colourWithOpacity(colours.light, 0) : colours.strong;
    RailBarPaint paint;
    paint.dotColor = freeTime ? lightOnScreen : colours.strong;
    paint.stops.push_back({0, t > 0 ? end : colours.light});
    if (t > 0) paint.stops.push_back({t, colours.light});
    if (b > 0) paint.stops.push_back({1 - b, colours.light});
    paint.stops.push_back({1, b > 0 ? end : colours.light});
    return paint;
}

// The first and last rows pull the bar in from the rail's end; between rows it runs to the edge.
// In a first row 40 high the bar starts at 4 and is 36 high, so a ratio of 0.5 puts the dot at 4 +
// 18 = 22. A row too low for its insets gets a bar of height 0.
TimelineRailGeometry timelineRailGeometry(double width, double height, bool isFirst, bool isLast,
                                          std::optional<double> currentTimeRatio) {
    TimelineRailGeometry g;
    g.block = {0, 0, width, height, isFirst ? kRailBlockRadius : 0, isLast ? kRailBlockRadius : 0};
    const double top = isFirst ? kRailInnerSpace : 0;
    const double bottom = isLast ? kRailInnerSpace : 0;
    g.bar = {(width - kTimelineRailBarWidth) / 2,
             top,
             kTimelineRailBarWidth,
             std::max(0.0, height - top - bottom),
             isFirst ? kRailBarRadius : 0,
             isLast ? kRailBarRadius : 0};
    g.dotCenterX = width / 2;
    if (currentTimeRatio) g.dotCenterY = g.bar.y + std::clamp(*currentTimeRatio, 0.0, 1.0) * g.bar.height;
    return g;
}

// The order matters: the ring in the block's colour lies under the bar, and the dot comes last, on
// top of both. Without a dotCenterY neither ring nor dot is drawn.
void paintTimelineRail(cairo_t* cr, const TimelineRailGeometry& g, const TimelineRailColours& colours,
                       const RailBarPaint& bar) {
    cairo_save(cr);
    cairo_new_path(cr);
    railRoundedRect(cr, g.block);
    railSetColour(cr, colours.block);
    cairo_fill(cr);

    if (g.dotCenterY)
        railFillCircle(cr, g.dotCenterX, *g.dotCenterY, kTimelineRailDotSize * kTimelineRailRingScale, colours.block);

    if (g.bar.height > 0 && !bar.stops.empty()) {
        // The gradient spans the bar and not the row, so the stop offsets are shares of the bar's
        // height, like the dot's ratio.
        cairo_pattern_t* fill = cairo_pattern_create_linear(0, g.bar.y, 0, g.bar.y + g.bar.height);
        for (const RailGradientStop& s : bar.stops)
            cairo_pattern_add_color_stop_rgba(fill, s.offset, s.color.red(), s.color.green(), s.color.blue(),
                                              s.color.alpha());
        cairo_pattern_set_extend(fill, CAIRO_EXTEND_PAD);
        cairo_new_path(cr);
        railRoundedRect(cr, g.bar);
        cairo_set_source(cr, fill);
        cairo_fill(cr);
        // The context holds its own reference to the pattern, so this only gives up the one from
        // its creation.
        cairo_pattern_destroy(fill);
    }

    if (g.dotCenterY) railFillCircle(cr, g.dotCenterX, *g.dotCenterY, kTimelineRailDotSize, bar.dotColor);
    cairo_restore(cr);
}

namespace {

// Without a window of its own, so the ring of the current-time dot can reach past the rail into
// the spacing and the neighbouring rows, as the clip set at allocation allows.
class TimelineRailArea : public Gtk::Widget {
public:
    TimelineRailArea() {
        set_has_window(false);
        set_size_request(static_cast<int>(kTimelineRailWidth), -1);
        // The listener captures this, so the destructor has to remove it before the widget is
        // gone.
        themeListener_ = appTheme().addListener([this](const theme::ColorScheme&) { queue_draw(); });
    }
    ~TimelineRailArea() override { appTheme().removeListener(themeListener_); }

    TimelineRailBlock block = TimelineRailBlock::open;
    bool isFirst = false;
    bool isLast = false;
    TaskTimelineStyle style;

protected:
    // The clip is larger than the allocation on all sides; with the allocation alone, the ring
    // would be cut off at the rail's edges.
    void on_size_allocate(Gtk::Allocation& allocation) override {
        set_allocation(allocation);
        Gtk::Allocation clip(allocation.get_x() - kRailOverdrawX, allocation.get_y() - kRailOverdrawY,
                             allocation.get_width() + 2 * kRailOverdrawX, allocation.get_height() + 2 * kRailOverdrawY);
        set_clip(clip);
    }

    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        const TimelineRailColours colours = timelineRailColours(block, currentColorScheme());
        const TimelineRailGeometry geometry = timelineRailGeometry(get_allocated_width(), get_allocated_height(),
                                                                   isFirst, isLast, style.currentTimeRatio);
        paintTimelineRail(cr->cobj(), geometry, colours, railBarPaint(style, colours));
        return false;
    }

private:
    int themeListener_ = 0;
};

}  // namespace

struct TimelineRail::Impl {
    TimelineRailArea area;
    bool onRight = false;
    // Lets the first update through even when its values equal the defaults.
    bool updated = false;
};

TimelineRail::TimelineRail() : impl_(std::make_unique<Impl>()) {
    // Matches the starting value of onRight, since update moves the margins only when the side
    // changes.
    impl_->area.set_margin_end(kTimelineRailSpacing);
    impl_->area.show();
}

TimelineRail::~TimelineRail() = default;

Gtk::Widget& TimelineRail::widget() { return impl_->area; }

void TimelineRail::update(const TaskWrapper& entry, bool isFirst, bool isLast, const TaskTimelineStyle& style,
                          bool onRight) {
    TimelineRailArea& a = impl_->area;
    const TimelineRailBlock block = timelineRailBlock(entry);
    if (impl_->updated && a.block == block && a.isFirst == isFirst && a.isLast == isLast && a.style == style &&
        impl_->onRight == onRight)
        return;
    impl_->updated = true;
    // Margins are touched only on a change, because setting them can cause a new layout. Both this
    // test and the one for isLast compare with the old values, so they must stay ahead of the
    // assignments below.
    if (onRight != impl_->onRight) {
        a.set_margin_start(onRight ? kTimelineRailSpacing : 0);
        a.set_margin_end(onRight ? 0 : kTimelineRailSpacing);
        impl_->onRight = onRight;
    }
    if (isLast != a.isLast) a.set_margin_bottom(isLast ? kTimelineRailBottomSpace : 0);
    a.block = block;
    a.isFirst = isFirst;
    a.isLast = isLast;
    a.style = style;
    // The fields are plain members that GTK does not watch, so the redraw has to be asked for.
    a.queue_draw();
}

}  // namespace ksv
