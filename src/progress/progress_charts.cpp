/*
 * Draws a line or bar chart on a GTK drawing area, with short animated changes and a tooltip under
 * the pointer. A chart holds the data and gives the canvas a callback that turns a list of values
 * into a ChartLayout; the canvas keeps the interpolation, the hover state and the painting.
 * Painting lays out the values of the moment, while hit testing uses the final ones. The callback
 * reads the chart's members by reference, so a setter replaces those first, then passes the canvas
 * the new values and last the new summary.
 */
#include "progress/progress_charts.hpp"

#include <gdkmm/frameclock.h>
#include <gtkmm/drawingarea.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/theme/app_theme.hpp"
#include "app/widgets/painter_area.hpp"

namespace ksv {

namespace {

// 150 ms, in the microseconds that the frame clock counts in.
constexpr gint64 kChartAnimationMicros = 150'000;

// alpha scales the colour's own alpha instead of replacing it: a colour at 0.5 drawn with 0.3 ends
// at 0.15.
void chartSource(const Cairo::RefPtr<Cairo::Context>& cr, const Color& c, double alpha = 1.0) {
    cr->set_source_rgba(c.red(), c.green(), c.blue(), c.alpha() * alpha);
}

// The small body style: a step below the desktop's text size.
Pango::FontDescription chartLabelFont(Gtk::Widget& widget, double scale, bool medium) {
    Pango::FontDescription font = widget.get_style_context()->get_font(widget.get_state_flags());
    // Pango reports 0 when no size is set, and scaling would leave it at 0. Ten points stand in,
    // which at a scale of 0.85 gives 8.5.
    if (font.get_size() <= 0) font.set_size(10 * PANGO_SCALE);
    font.set_size(static_cast<int>(font.get_size() * scale));
    if (medium) font.set_weight(Pango::WEIGHT_MEDIUM);
    return font;
}


}  // namespace

// The drawing area both charts share: the values it animates between, the hovered item, and the
// painting of a layout. The chart turns the values of the moment into a layout.
struct ProgressChartCanvas {
    using LayoutOf = std::function<ChartLayout(const std::vector<double>& values, double width, double height,
                                               const ChartTextMeasurer& measure)>;

    Gtk::DrawingArea area;
    LayoutOf layoutOf;
    // from must stay declared before to: members are initialised in declaration order, and the
    // constructor copies values into one before moving them into the other.
    std::vector<double> from, to;
    // The share of the way between the two lists; 1 means at rest, which is what animating()
    // tests.
    double progress = 1.0;
    // 0 until the first frame of an animation has been seen.
    gint64 animationStart = 0;
    guint tickId = 0;
    std::optional<std::size_t> hovered;
    std::string summary, described;
    int themeListener = 0;

    ProgressChartCanvas(LayoutOf layout, std::vector<double> values, int height)
        : layoutOf(std::move(layout)), from(values), to(std::move(values)) {
        area.set_size_request(-1, height);
        area.set_hexpand(true);
        // A drawing area gets no motion or leave events unless they are asked for.
        area.add_events(Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK);
        area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return draw(cr); });
        area.signal_motion_notify_event().connect([this](GdkEventMotion* e) {
            hover(e->x, e->y);
            return false;
        });
        area.signal_leave_notify_event().connect([this](GdkEventCrossing*) {
            if (hovered) {
                hovered.reset();
                area.queue_draw();
                describe(summary);
            }
            return false;
        });
        themeListener = appTheme().addListener([this](const theme::ColorScheme&) { area.queue_draw(); });
    }
    ~ProgressChartCanvas() {
        // The listener captures this, so it has to be gone before the canvas is. The area is still
        // alive here, since members are destroyed after this body.
        appTheme().removeListener(themeListener);
        if (tickId) area.remove_tick_callback(tickId);
    }

    ChartTextMeasurer measurer() {
        // The same font and scale as draw() uses for the labels; otherwise the reserved width
        // would not fit the painted text. The returned function captures this and must not outlive
        // the canvas.
        const Pango::FontDescription font = chartLabelFont(area, 0.85, false);
        return [this, font](const std::string& text) {
            auto layout = area.create_pango_layout(text);
            layout->set_font_description(font);
            int w = 0, h = 0;
            layout->get_pixel_size(w, h);
            return static_cast<double>(w);
        };
    }

    std::vector<double> valuesNow() const {
        std::vector<double> values(to.size());
        for (std::size_t i = 0; i < to.size(); ++i) {
            // An item without a starting value stands at its target. The rest move in a straight
            // line: from 10 to 20 at progress 0.5 gives 15.
            const double start = i < from.size() ? from[i] : to[i];
            values[i] = start + (to[i] - start) * progress;
        }
        return values;
    }

    ChartLayout layoutNow() { return layoutOf(valuesNow(), area.get_allocated_width(), area.get_allocated_height(), measurer()); }
    ChartLayout finalLayout() { return layoutOf(to, area.get_allocated_width(), area.get_allocated_height(), measurer()); }

    void setValues(std::vector<double> values) {
        // Taken before both lists are replaced, so a change in mid-animation goes on from the
        // values on screen instead of jumping.
        std::vector<double> start = valuesNow();
        // Items that are new grow from zero.
        start.resize(values.size(), 0.0);
        from = std::move(start);
        to = std::move(values);
        // The old index could lie past the new items or name a different day.
        hovered.reset();
        progress = 0.0;
        animationStart = 0;
        // A callback that is still running is kept: with animationStart back at 0, it times the
        // new animation from its next frame.
        if (!tickId) {
            tickId = area.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
                const gint64 now = clock->get_frame_time();
                // Timing starts at the first frame and not at the call, so a late frame skips none
                // of the movement. A frame 75,000 µs after it gives 0.5.
                if (animationStart == 0) animationStart = now;
                progress = std::min(1.0, static_cast<double>(now - animationStart) / kChartAnimationMicros);
                area.queue_draw();
                if (progress >= 1.0) {
                    // Returning false removes the callback, so the id is cleared with it;
                    // otherwise the destructor would try to remove it again.
                    tickId = 0;
                    return false;
                }
                return true;
            });
        }
        // Not mapped, no frames: the data stands at once.
        if (!area.get_mapped()) {
            progress = 1.0;
            if (tickId) area.remove_tick_callback(tickId);
            tickId = 0;
        }
        area.queue_draw();
    }

    std::optional<std::string> hover(double x, double y) {
        const ChartLayout layout = finalLayout();
        const auto hit = layout.hitTest(x, y);
        // Moving within one item causes no redraw and no new description, but its text is still
        // returned below.
        if (hit != hovered) {
            hovered = hit;
            area.queue_draw();
            // A screen reader hears what the tooltip shows.
            describe(hit ? layout.tooltips[*hit] : summary);
        }
        if (!hit) return std::nullopt;
        return layout.tooltips[*hit];
    }

    std::optional<std::string> shownTooltip() {
        if (!hovered) return std::nullopt;
        const ChartLayout layout = finalLayout();
        // The index was found in an earlier layout, so it is checked against the one just
        // computed.
        if (*hovered >= layout.tooltips.size()) return std::nullopt;
        return layout.tooltips[*hovered];
    }

    void drawText(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, const Pango::FontDescription& font,
                  double x, double y, double xAlign, double yAlign) {
        auto layout = area.create_pango_layout(text);
        layout->set_font_description(font);
        int w = 0, h = 0;
        layout->get_pixel_size(w, h);
        // The alignments say which part of the text lies on (x, y): with xAlign 1.0 and a width of
        // 30, the text starts at x - 30 and ends at x.
        cr->move_to(x - w * xAlign, y - h * yAlign);
        layout->show_in_cairo_context(cr);
    }

    // Away from the points a screen reader hears what the whole chart shows, in words.
    void setSummary(std::string text) {
        summary = std::move(text);
        // While an item is hovered its tooltip stays the description; the new summary is then used
        // once the pointer leaves.
        if (!hovered) describe(summary);
    }

    void describe(const std::string& text) {
        if (text == described) return;
        described = text;
        if (auto accessible = area.get_accessible()) accessible->set_description(text);
    }

    bool draw(const Cairo::RefPtr<Cairo::Context>& cr) {
        const auto& scheme = currentColorScheme();
        const ChartLayout layout = layoutNow();
        const Pango::FontDescription labelFont = chartLabelFont(area, 0.85, false);

        for (const auto& g : layout.grid) {
            cr->set_line_width(g.zero ? 1.5 : 1.0);
            if (g.zero) chartSource(cr, scheme.outline);
            else chartSource(cr, scheme.outlineVariant, 0.3);
            cr->move_to(layout.left, g.y);
            cr->line_to(layout.right, g.y);
            cr->stroke();
        }
        chartSource(cr, scheme.onSurfaceVariant);
        // The alignments follow ChartLabel's two meanings: right end and vertical centre for left
        // labels, centre and top for bottom ones.
        for (const auto& l : layout.leftLabels) drawText(cr, l.text, labelFont, l.x, l.y, 1.0, 0.5);
        for (const auto& l : layout.bottomLabels) drawText(cr, l.text, labelFont, l.x, l.y, 0.5, 0.0);

        if (!layout.spots.empty()) {
            cr->move_to(layout.spots.front().x, layout.spots.front().y);
            for (const auto& s : layout.spots) cr->line_to(s.x, s.y);
            // Down to the plot's bottom edge and back, which closes the area under the line for
            // the faint fill.
            cr->line_to(layout.spots.back().x, layout.bottom);
            cr->line_to(layout.spots.front().x, layout.bottom);
            cr->close_path();
            chartSource(cr, scheme.primary, 0.08);
            cr->fill();
            cr->set_line_width(2);
            cr->set_line_join(Cairo::LINE_JOIN_ROUND);
            chartSource(cr, scheme.primary);
            // fill() used up the path, so the line is traced again, this time without the bottom
            // edge.
            cr->move_to(layout.spots.front().x, layout.spots.front().y);
            for (const auto& s : layout.spots) cr->line_to(s.x, s.y);
            cr->stroke();
            for (std::size_t i = 0; i < layout.spots.size(); ++i) {
                const auto& s = layout.spots[i];
                if (!s.showDot && hovered != i) continue;
                // An empty hovered equals no index, so no dot is enlarged then. The path is empty
                // here because each pass ends in stroke(), so arc() adds no line from the previous
                // dot.
                cr->arc(s.x, s.y, hovered == i ? 5 : 3.5, 0, 2 * M_PI);
                chartSource(cr, scheme.primary);
                // The circle is kept for the ring in the surface colour that sets the dot off from
                // the line.
                cr->fill_preserve();
                cr->set_line_width(1.5);
                chartSource(cr, scheme.surface);
                cr->stroke();
            }
        }
        chartSource(cr, scheme.primary);
        for (const auto& b : layout.bars) {
            appendRoundedRectPath(cr->cobj(), b.centerX - b.width / 2, b.top, b.width, b.bottom - b.top, 2);
            cr->fill();
        }

        // Painted last, so that it lies over the lines, bars and labels.
        if (hovered && *hovered < layout.tooltips.size()) drawTooltip(cr, layout, *hovered, scheme);
        return true;
    }

    void drawTooltip(const Cairo::RefPtr<Cairo::Context>& cr, const ChartLayout& layout, std::size_t index,
                     const theme::ColorScheme& scheme) {
        double ax = 0, ay = 0;
        if (index < layout.spots.size()) {
            ax = layout.spots[index].x;
            ay = layout.spots[index].y;
        } else if (index < layout.bars.size()) {
            ax = layout.bars[index].centerX;
            ay = layout.bars[index].top;
        }
        auto text = area.create_pango_layout(layout.tooltips[index]);
        Pango::FontDescription font = chartLabelFont(area, 1.0, true);
        // An absolute size, so the tooltip text does not follow the desktop's text size as the
        // labels do.
        font.set_absolute_size(12 * PANGO_SCALE);
        text->set_font_description(font);
        text->set_alignment(Pango::ALIGN_CENTER);
        int w = 0, h = 0;
        text->get_pixel_size(w, h);
        const double padX = 8, padY = 6, width = w + 2 * padX, height = h + 2 * padY;
        const double areaW = area.get_allocated_width();
        // Centred on the item but kept inside the area: at ax 20 a box 80 wide would start at -20
        // and is moved to 0. The inner max keeps the upper bound from falling below the lower one,
        // which std::clamp does not allow.
        double x = std::clamp(ax - width / 2, 0.0, std::max(0.0, areaW - width));
        double y = ay - height - 10;
        // With no room above, the box goes below: a height of 30 at ay 25 gives -15, so y becomes
        // 35.
        if (y < 0) y = ay + 10;
        appendRoundedRectPath(cr->cobj(), x, y, width, height, 4);
        chartSource(cr, scheme.inverseSurface);
        cr->fill();
        chartSource(cr, scheme.inverseOnSurface);
        cr->move_to(x + padX, y + padY);
        text->show_in_cairo_context(cr);
    }
};

namespace {

// The values of chart points or day values.
template <typename Item>
std::vector<double> chartItemValues(const std::vector<Item>& items) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(item.value);
    return out;
}

// The layout of the chart's items with the values of the moment; the tooltips always tell the
// data, not the frame of the animation. The references are the chart's own members.
template <typename Item, typename Layout>
ProgressChartCanvas::LayoutOf chartLayoutOf(const std::vector<Item>& items, const ProgressDebtMode& mode,
                                            const std::optional<std::string>& unit, Layout layoutItems) {
    // Holding references lets the setters change the data, mode and unit without building a new
    // canvas.
    return [&items, &mode, &unit, layoutItems](const std::vector<double>& values, double w, double h,
                                               const ChartTextMeasurer& measure) {
        std::vector<Item> shown = items;
        for (std::size_t i = 0; i < shown.size() && i < values.size(); ++i) shown[i].value = values[i];
        ChartLayout layout = layoutItems(shown, mode, unit, w, h, measure);
        // Halfway from 10 to 20 a bar stands at 15 while its tooltip says 20. The second layout is
        // computed only while the values differ from the data.
        if (values != chartItemValues(items)) layout.tooltips = layoutItems(items, mode, unit, w, h, measure).tooltips;
        return layout;
    };
}

}  // namespace

ProgressChart::ProgressChart(ProgressDebtMode mode, std::optional<std::string> unit)
    : mode_(mode), unit_(std::move(unit)) {}
ProgressChart::~ProgressChart() = default;
Gtk::Widget& ProgressChart::widget() { return canvas_->area; }
// The layout at rest, even while an animation runs.
ChartLayout ProgressChart::layout() const { return canvas_->finalLayout(); }
std::optional<std::string> ProgressChart::hoverAt(double x, double y) { return canvas_->hover(x, y); }
std::optional<std::string> ProgressChart::shownTooltip() const { return canvas_->shownTooltip(); }
bool ProgressChart::animating() const { return canvas_->progress < 1.0; }

ProgressLineChart::ProgressLineChart(std::vector<ChartPoint> points, ProgressDebtMode mode,
                                     std::optional<std::string> unit, int height)
    : ProgressChart(mode, std::move(unit)), points_(std::move(points)) {
    // Made in the body and not by the base constructor, because points_ is initialised only after
    // the base.
    canvas_ = std::make_unique<ProgressChartCanvas>(chartLayoutOf(points_, mode_, unit_, layoutLineChart),
                                                    chartItemValues(points_), height);
    canvas_->setSummary(chartSummaryText(points_, mode_, unit_));
}

void ProgressLineChart::setPoints(std::vector<ChartPoint> points, ProgressDebtMode mode, std::optional<std::string> unit) {
    points_ = std::move(points);
    mode_ = mode;
    unit_ = std::move(unit);
    canvas_->setValues(chartItemValues(points_));
    // Must follow setValues(), which drops the hover: setSummary() describes the chart at once
    // only when nothing is hovered.
    canvas_->setSummary(chartSummaryText(points_, mode_, unit_));
}

ProgressBarChart::ProgressBarChart(std::vector<DayValue> days, ProgressDebtMode mode, std::optional<std::string> unit,
                                   int height)
    : ProgressChart(mode, std::move(unit)), days_(std::move(days)) {
    canvas_ = std::make_unique<ProgressChartCanvas>(chartLayoutOf(days_, mode_, unit_, layoutBarChart),
                                                    chartItemValues(days_), height);
    canvas_->setSummary(chartSummaryText(days_, mode_, unit_));
}

void ProgressBarChart::setDays(std::vector<DayValue> days, ProgressDebtMode mode, std::optional<std::string> unit) {
    days_ = std::move(days);
    mode_ = mode;
    unit_ = std::move(unit);
    // Reads days_, so the new days have to be in place by now.
    canvas_->setValues(chartItemValues(days_));
    canvas_->setSummary(chartSummaryText(days_, mode_, unit_));
}

}  // namespace ksv
