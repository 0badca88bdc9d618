/*
 * Turns chart data into coordinates, labels and texts without drawing anything; text widths come
 * from the measurer the caller passes in. A layout call finds the extremes of the values, gets a
 * rounded axis from computeAxisScale, and lets chartFrame fix the plot area, grid and left labels.
 * Only then can yOf place spots or bars, because it reads the bounds set by the frame. The
 * finished layout later answers hitTest with an index that also fits its tooltips. The summary
 * texts take a separate path from the same data.
 */
#include "progress/chart_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/texts.hpp"
#include "progress/progress_amount.hpp"

namespace ksv {

namespace {

// Milliseconds, from one minute to one day. Keep the entries ascending, because the search takes
// the first one that fits.
constexpr std::array<double, 12> kTimeAxisSteps{60'000,    120'000,    300'000,    600'000,
                                                900'000,   1'800'000,  3'600'000,  7'200'000,
                                                10'800'000, 21'600'000, 43'200'000, 86'400'000};
// Used by every mode except time, and ascending for the same reason.
constexpr std::array<double, 13> kNumberAxisSteps{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

// The step that covers the span in six intervals: the table first, then 1-2-5 multiples of its
// last entry.
double axisStepFor(ProgressDebtMode mode, double span) {
    const double* first = mode == ProgressDebtMode::time ? kTimeAxisSteps.data() : kNumberAxisSteps.data();
    const std::size_t count = mode == ProgressDebtMode::time ? kTimeAxisSteps.size() : kNumberAxisSteps.size();
    // For a count span of 25, six steps of 2 reach only 12 and six of 5 reach 30, so the step is
    // 5. A span of zero takes the first entry.
    for (std::size_t i = 0; i < count; ++i) {
        if (span <= 6 * first[i]) return first[i];
    }
    const double base = first[count - 1];
    constexpr std::array<double, 3> kFactors{2, 5, 10};
    // Goes on from the last entry with 2, 5, 10, then 20, 50, 100 times its size. A count span of
    // 100000 is beyond 6 x 10000, and the factor 2 gives a step of 20000. The bound on decade
    // keeps the loop finite.
    for (double decade = 1; decade < 1e300; decade *= 10) {
        for (double factor : kFactors) {
            const double step = base * decade * factor;
            if (span <= 6 * step) return step;
        }
    }
    return base;
}

// std::round takes halves away from zero: 0.5 becomes 1 and -0.5 becomes -1.
double axisRoundHalfAway(double x) { return std::round(x); }

}  // namespace

AxisScale computeAxisScale(ProgressDebtMode mode, double dataMin, double dataMax) {
    // Values that are no numbers (an overflowed sum) draw an empty axis rather than loop forever.
    if (!std::isfinite(dataMin) || !std::isfinite(dataMax) || std::fabs(dataMax - dataMin) > 1e300) {
        return AxisScale{};
    }
    const double span = std::fabs(dataMax - dataMin);
    // Counts from 3 to 17 span 14, so the step is 5 and the axis runs from 0 to 20.
    const double step = axisStepFor(mode, span);
    // floor and ceil move outward for negative values too: with a step of 5, -3 goes down to -5.
    double min = std::floor(dataMin / step) * step;
    double max = std::ceil(dataMax / step) * step;
    // Happens when all values are equal and lie on a multiple of the step. All zeros give a step
    // of 1 and an axis from -1 to 1, so the range never has zero height here.
    if (min == max) {
        min -= step;
        max += step;
    }
    // An extreme that falls on the outer grid line gets one more step, so it does not touch the
    // edge: data from 0 to 20 with a step of 5 ends up on -5 to 25.
    if (dataMin == min) min -= step;
    if (dataMax == max) max += step;
    return {step, min, max};
}

// n divided by seven, rounded up: 7 days label each day, 8 days every second and 30 days every
// fifth.
std::size_t bottomLabelStep(std::size_t n) { return n <= 7 ? 1 : (n + 6) / 7; }

std::string formatAxisValue(ProgressDebtMode mode, double x) {
    switch (mode) {
        case ProgressDebtMode::time:
            // Tested after rounding, so a tiny remainder of either sign also reads as a plain zero
            // instead of a duration.
            if (axisRoundHalfAway(x) == 0) return "0";
            return formatProgressValue(mode, std::nullopt, x);
        case ProgressDebtMode::count:
        case ProgressDebtMode::customInt: return std::to_string(roundProgressValue(x));
        // The unit is left out on the axis; tooltips and summaries pass it on.
        case ProgressDebtMode::customFloat: return formatProgressValue(mode, std::nullopt, x);
    }
    return {};
}

std::string formatMonthDay(const CivilDate& date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d", date.month, date.day);
    return buf;
}

std::string chartTooltipText(const CivilDate& date, ProgressDebtMode mode, const std::optional<std::string>& unit,
                             double value) {
    return formatMonthDay(date) + "\n" + formatProgressValue(mode, unit, value);
}

namespace {

// The text with "{1}" .. "{n}" replaced by the values, in the order the language puts them.
std::string fillSlots(std::string text, const std::vector<std::string>& values) {
    // Counts down with an unsigned index: the test comes before the decrement, so the body sees
    // the last index down to 0, and an empty list is skipped.
    for (std::size_t i = values.size(); i-- > 0;) {
        const std::string slot = "{" + std::to_string(i + 1) + "}";
        // Every occurrence is filled. The search resumes behind the inserted value, so a value
        // containing its own slot text cannot loop forever.
        for (std::size_t at = text.find(slot); at != std::string::npos; at = text.find(slot, at + values[i].size())) {
            text.replace(at, slot.size(), values[i]);
        }
    }
    return text;
}

// The common form of line points and daily values, so one summary serves both overloads below.
struct DatedValue {
    CivilDate date;
    double value = 0;
};

std::string summaryOf(const std::vector<DatedValue>& items, ProgressDebtMode mode,
                      const std::optional<std::string>& unit) {
    // front, back and the two extremes below need at least one item.
    if (items.empty()) return {};
    // max_element and min_element give the first of equal values.
    const auto high = std::max_element(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
    const auto low = std::min_element(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
    const auto value = [&](double v) { return formatProgressValue(mode, unit, v); };
    // The values must stay in slot order, since a translation refers to them by number. First and
    // last go by position, so the items have to arrive in date order. For 5, 9, 9 on 1 to 3 March
    // the highest is 9 on 03-02.
    return fillSlots(tr("{1} to {2}: first {3}, last {4}, highest {5} on {6}, lowest {7} on {8}",
                        "{1} 至 {2}：起始 {3}，最终 {4}，最高 {5}（{6}），最低 {7}（{8}）",
                        "{1}〜{2}：最初 {3}、最後 {4}、最高 {5}（{6}）、最低 {7}（{8}）",
                        "Del {1} al {2}: primero {3}, último {4}, máximo {5} el {6}, mínimo {7} el {8}"),
                     {formatMonthDay(items.front().date), formatMonthDay(items.back().date), value(items.front().value),
                      value(items.back().value), value(high->value), formatMonthDay(high->date), value(low->value),
                      formatMonthDay(low->date)});
}

}  // namespace

std::string chartSummaryText(const std::vector<ChartPoint>& points, ProgressDebtMode mode,
                             const std::optional<std::string>& unit) {
    std::vector<DatedValue> items;
    for (const auto& p : points) items.push_back({p.date, p.value});
    return summaryOf(items, mode, unit);
}

std::string chartSummaryText(const std::vector<DayValue>& days, ProgressDebtMode mode,
                             const std::optional<std::string>& unit) {
    std::vector<DatedValue> items;
    for (const auto& d : days) items.push_back({d.date, d.value});
    return summaryOf(items, mode, unit);
}

double axisLabelWidth(ProgressDebtMode mode, const AxisScale& scale, const ChartTextMeasurer& measure) {
    // Written as a negation so that a NaN interval is caught as well as zero or less.
    if (!(scale.interval > 0)) return 0;
    // Rounded because the quotient may miss a whole number by a hair. From 0 to 20 by 5 it is 4,
    // and the loop then measures five labels, both ends included.
    const double count = axisRoundHalfAway((scale.max - scale.min) / scale.interval);
    double widest = 0;
    for (double j = 0; j <= count; ++j) {
        widest = std::max(widest, measure(formatAxisValue(mode, scale.min + j * scale.interval)));
    }
    return widest + 12;
}

double ChartLayout::yOf(double value) const {
    // Avoids a division by zero when the range is empty.
    if (rangeMax == rangeMin) return bottom;
    // Screen y grows downward, so larger values lie nearer the top. With top 8, bottom 208 and a
    // range of 0 to 20, the value 5 lands at 208 - 0.25 x 200 = 158.
    return bottom - (value - rangeMin) / (rangeMax - rangeMin) * (bottom - top);
}

std::optional<std::size_t> ChartLayout::hitTest(double x, double y) const {
    if (y < top - kChartTouchThreshold || y > bottom + kChartTouchThreshold) return std::nullopt;
    // Spots mean a line chart, where the nearest one by horizontal distance wins; the height of
    // the pointer was only checked against the plot above.
    if (!spots.empty()) {
        std::optional<std::size_t> best;
        double bestDistance = kChartTouchThreshold;
        for (std::size_t i = 0; i < spots.size(); ++i) {
            const double d = std::fabs(spots[i].x - x);
            // Less or equal, so a spot exactly at the threshold still counts, and of two equally
            // near spots the later one is taken.
            if (d <= bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    }
    // With left equal to right this always returns, so the slot width below cannot be zero.
    if (bars.empty() || x < left || x >= right) return std::nullopt;
    const double slot = (right - left) / static_cast<double>(bars.size());
    // With left 40, right 240 and five bars a slot is 40 wide, so x = 130 gives 2.25 and index 2.
    const auto index = static_cast<std::size_t>((x - left) / slot);
    // Rounding in the division could reach the bar count just before the right edge.
    if (index >= bars.size()) return std::nullopt;
    return index;
}

namespace {

// Frame, grid and left labels, common to both charts.
// `rightPad` keeps the line's last dot and day label inside the chart; bars fill their slots.
ChartLayout chartFrame(ProgressDebtMode mode, const AxisScale& scale, double rangeMin, double width, double height,
                       double rightPad, const ChartTextMeasurer& measure) {
    ChartLayout layout;
    layout.scale = scale;
    // Comes first because the left edge of the plot is the width of the labels.
    layout.labelWidth = axisLabelWidth(mode, scale, measure);
    layout.left = layout.labelWidth;
    layout.top = 8;  // room for the top label's upper half
    // In a chart narrower than its labels the plot shrinks to nothing instead of turning inside
    // out; the next line does the same for the height.
    layout.right = std::max(layout.left, width - rightPad);
    layout.bottom = std::max(layout.top, height - kChartBottomLabelHeight);
    layout.rangeMin = rangeMin;
    layout.rangeMax = scale.max;
    // yOf needs the four bounds set above. When zero lies outside the range, the clamp puts its
    // line on the nearer edge.
    layout.zeroY = layout.yOf(std::clamp(0.0, layout.rangeMin, layout.rangeMax));
    if (scale.interval > 0) {
        // The small tolerance keeps an edge line whose quotient is slightly off: 2.0000000001
        // would otherwise round up to 3 and lose the line at 2.
        const double first = std::ceil(rangeMin / scale.interval - 1e-9);
        const double last = std::floor(scale.max / scale.interval + 1e-9);
        // k counts multiples of the interval, so errors do not add up from line to line and k == 0
        // marks the zero line exactly.
        for (double k = first; k <= last; ++k) {
            const double value = k * scale.interval;
            const double y = layout.yOf(value);
            layout.grid.push_back({value, y, k == 0});
            layout.leftLabels.push_back({layout.left - kChartLabelGap, y, formatAxisValue(mode, value)});
        }
    }
    return layout;
}

}  // namespace

ChartLayout layoutLineChart(const std::vector<ChartPoint>& points, ProgressDebtMode mode,
                            const std::optional<std::string>& unit, double width, double height,
                            const ChartTextMeasurer& measure) {
    // Without points both stay zero, and the axis and grid are still laid out around zero.
    double dataMin = 0, dataMax = 0;
    if (!points.empty()) {
        const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                                  [](const auto& a, const auto& b) { return a.value < b.value; });
        dataMin = lo->value;
        dataMax = hi->value;
    }
    const AxisScale scale = computeAxisScale(mode, dataMin, dataMax);
    ChartLayout layout = chartFrame(mode, scale, scale.min, width, height, 16, measure);
    const std::size_t n = points.size();
    // Below here n - 1 is used on an unsigned number, which would wrap for zero points.
    if (n == 0) return layout;
    const double span = layout.right - layout.left;
    auto xOf = [&](std::size_t i) {
        // A single point sits in the middle, as n - 1 would divide by zero. Three points over a
        // span of 200 lie at 0, 100 and 200 from the left.
        return n == 1 ? layout.left + span / 2 : layout.left + span * static_cast<double>(i) / static_cast<double>(n - 1);
    };
    // Spots and tooltips grow together, so an index from hitTest is valid for both.
    for (std::size_t i = 0; i < n; ++i) {
        layout.spots.push_back({xOf(i), layout.yOf(points[i].value), points[i].showDot});
        layout.tooltips.push_back(chartTooltipText(points[i].date, mode, unit, points[i].value));
    }
    // Counted back from the last point, so the last day always has its label.
    const std::size_t step = bottomLabelStep(n);
    // The condition keeps the index below from going under zero. Ten points have a step of 2 and
    // get labels at 9, 7, 5, 3 and 1.
    for (std::size_t k = 0; k * step <= n - 1; ++k) {
        const std::size_t i = n - 1 - k * step;
        layout.bottomLabels.push_back({xOf(i), layout.bottom + kChartBottomLabelTop, formatMonthDay(points[i].date)});
    }
    return layout;
}

ChartLayout layoutBarChart(const std::vector<DayValue>& days, ProgressDebtMode mode,
                           const std::optional<std::string>& unit, double width, double height,
                           const ChartTextMeasurer& measure) {
    double dataMin = 0, dataMax = 0;
    if (!days.empty()) {
        const auto [lo, hi] = std::minmax_element(days.begin(), days.end(),
                                                  [](const auto& a, const auto& b) { return a.value < b.value; });
        // The bars grow from zero, so zero is part of what the grid must cover: a step chosen
        // for the bars' own span (one day of 30 minutes: a span of nothing, a step of a minute)
        // would draw a line a minute from zero up.
        dataMin = std::min(lo->value, 0.0);
        dataMax = std::max(hi->value, 0.0);
    }
    // For that single day of 30 minutes the step becomes 5 minutes, and both ends lie on the grid,
    // so the axis runs from -5 to 35 minutes.
    const AxisScale scale = computeAxisScale(mode, dataMin, dataMax);
    ChartLayout layout = chartFrame(mode, scale, std::min(scale.min, 0.0), width, height, 0, measure);
    const std::size_t n = days.size();
    if (n == 0) return layout;
    const double slot = (layout.right - layout.left) / static_cast<double>(n);
    // Seventy percent of the slot, at most 14 and at least 1, or the whole slot if that is
    // narrower still: slots of 10, 40 and 0.5 give widths of 7, 14 and 0.5.
    const double barWidth = std::clamp(0.7 * slot, std::min(slot, 1.0), std::max(std::min(slot, 1.0), 14.0));
    const std::size_t step = bottomLabelStep(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double cx = layout.left + slot * (static_cast<double>(i) + 0.5);
        const double y = layout.yOf(days[i].value);
        // The smaller y is the upper edge, so a negative value hangs below the zero line instead
        // of producing a bar with its edges swapped.
        layout.bars.push_back({cx, barWidth, std::min(y, layout.zeroY), std::max(y, layout.zeroY)});
        layout.tooltips.push_back(chartTooltipText(days[i].date, mode, unit, days[i].value));
        // Counted from the first day here, with the last one added: ten days are labelled at 0, 2,
        // 4, 6, 8 and 9.
        if (i % step == 0 || i == n - 1) {
            layout.bottomLabels.push_back({cx, layout.bottom + kChartBottomLabelTop, formatMonthDay(days[i].date)});
        }
    }
    return layout;
}

}  // namespace ksv
