// What the progress charts draw, worked out without a display: the value axis (range and grid
// step), which day labels are written, the left label texts and their reserved width, the
// positions of the line's points and of the bars, and which point a pointer position touches
// with the tooltip text for it. Text widths come from an injected measurer, so the geometry can
// be checked with a fake one and drawn with Pango.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "progress/progress_series.hpp"

namespace ksv {

struct AxisScale {
    double interval = 1;
    double min = -1;
    double max = 1;
    friend bool operator==(const AxisScale&, const AxisScale&) = default;
};

// The grid step is the first of the mode's steps (1 min … 24 h, or 1 … 10000) that covers the
// span in six intervals; past the last one the steps go on by 1-2-5 (2 days, 5 days, 10 days …;
// 20000, 50000 …), so a span of years still gets about a dozen grid lines and not hundreds. The
// data never touches the top or bottom edge.
AxisScale computeAxisScale(ProgressDebtMode mode, double dataMin, double dataMax);
// Every label up to 7 items, else every ceil(n / 7)-th.
std::size_t bottomLabelStep(std::size_t n);
// A left-axis label: never with the unit; "0" for a time that rounds to zero.
std::string formatAxisValue(ProgressDebtMode mode, double x);
// "03-07".
std::string formatMonthDay(const CivilDate& date);
// A point's or bar's tooltip: the day, a line break, the value with the unit.
std::string chartTooltipText(const CivilDate& date, ProgressDebtMode mode, const std::optional<std::string>& unit,
                             double value);

// What a chart shows, in words, for a screen reader: its period (the first and last day), the
// first and last values, and the highest and the lowest with their days (the first such day on a
// tie). Empty without data.
std::string chartSummaryText(const std::vector<ChartPoint>& points, ProgressDebtMode mode,
                             const std::optional<std::string>& unit);
std::string chartSummaryText(const std::vector<DayValue>& days, ProgressDebtMode mode,
                             const std::optional<std::string>& unit);

// The width of one line of label text, in points.
using ChartTextMeasurer = std::function<double(const std::string& text)>;
// The widest left label plus 12 (8 of gap to the axis, 4 of margin); 0 without a positive step.
double axisLabelWidth(ProgressDebtMode mode, const AxisScale& scale, const ChartTextMeasurer& measure);

inline constexpr double kChartBottomLabelHeight = 24;
inline constexpr double kChartLabelGap = 8;
inline constexpr double kChartBottomLabelTop = 6;
inline constexpr double kChartTouchThreshold = 10;

struct ChartGridLine {
    double value = 0;
    double y = 0;
    bool zero = false;  // drawn heavier, in the outline colour
};
struct ChartLabel {
    double x = 0;  // left labels: their right end; bottom labels: their centre
    double y = 0;  // left labels: their vertical centre; bottom labels: their top
    std::string text;
};
struct ChartSpot {
    double x = 0;
    double y = 0;
    bool showDot = false;
};
struct ChartBar {
    double centerX = 0;
    double width = 0;
    double top = 0;  // the smaller y of the bar's two ends
    double bottom = 0;
};

struct ChartLayout {
    AxisScale scale;
    // The plot area, inside the reserved label space.
    double left = 0, top = 0, right = 0, bottom = 0;
    double labelWidth = 0;
    // The y of value 0 (the bars' base) and the plot's y range.
    double zeroY = 0;
    double rangeMin = 0, rangeMax = 0;
    std::vector<ChartGridLine> grid;
    std::vector<ChartLabel> leftLabels;
    std::vector<ChartLabel> bottomLabels;
    std::vector<ChartSpot> spots;  // line chart
    std::vector<ChartBar> bars;    // bar chart
    std::vector<std::string> tooltips;  // one per spot or bar

    double yOf(double value) const;
    // The spot (nearest within the touch threshold, across) or the bar (whose slot holds x)
    // under the pointer; none outside them.
    std::optional<std::size_t> hitTest(double x, double y) const;
};

ChartLayout layoutLineChart(const std::vector<ChartPoint>& points, ProgressDebtMode mode,
                            const std::optional<std::string>& unit, double width, double height,
                            const ChartTextMeasurer& measure);
ChartLayout layoutBarChart(const std::vector<DayValue>& days, ProgressDebtMode mode,
                           const std::optional<std::string>& unit, double width, double height,
                           const ChartTextMeasurer& measure);

}  // namespace ksv
