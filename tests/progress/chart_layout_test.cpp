// The value axis, the label choice and texts, and the geometry and hit test of the two progress
// charts, measured with a fake text measurer (8 points a character).
#include <gtest/gtest.h>

#include "platform/texts.hpp"
#include "progress/chart_layout.hpp"

using namespace ksv;

namespace {

double chartFakeMeasure(const std::string& text) { return 8.0 * static_cast<double>(text.size()); }

std::vector<std::string> chartLabelTexts(const std::vector<ChartLabel>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) out.push_back(l.text);
    return out;
}

std::vector<ChartPoint> chartDays(std::size_t n, double value = 1) {
    std::vector<ChartPoint> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back({CivilDate{2024, 3, 1}.plusDays(static_cast<std::int64_t>(i)), value, false});
    return points;
}

constexpr double kHour = 3'600'000, kMinute = 60'000, kDay = 24 * kHour;

}  // namespace

// A step chosen past the one that fits, data touching the chart's edge, a flat series without
// height, or a span of years drawing hundreds of grid lines.
TEST(ChartAxisScale, StepRangeAndWidening) {
    struct Case {
        const char* name;
        ProgressDebtMode mode;
        double lo, hi;
        AxisScale expected;
    };
    const Case cases[] = {
        {"count 3..10", ProgressDebtMode::count, 3, 10, {2, 2, 12}},
        {"all 5", ProgressDebtMode::count, 5, 5, {1, 4, 6}},
        {"all zero", ProgressDebtMode::count, 0, 0, {1, -1, 1}},
        {"time 0..90min", ProgressDebtMode::time, 0, 90 * kMinute, {15 * kMinute, -15 * kMinute, 105 * kMinute}},
        {"real 0.2..0.7", ProgressDebtMode::customFloat, 0.2, 0.7, {1, 0, 1}},
        {"negative", ProgressDebtMode::customInt, -7, -1, {1, -8, 0}},
        {"six days", ProgressDebtMode::time, 0, 6 * kDay, {kDay, -kDay, 7 * kDay}},
        {"60000", ProgressDebtMode::count, 0, 60000, {10000, -10000, 70000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(computeAxisScale(c.mode, c.lo, c.hi), c.expected);
    }

    struct Wide {
        const char* name;
        ProgressDebtMode mode;
        double lo, hi;
    };
    const Wide wide[] = {
        {"a week of time", ProgressDebtMode::time, 0, 7 * kDay},
        {"three years of time", ProgressDebtMode::time, -20 * kDay, 3 * 365 * kDay},
        {"a count in the millions", ProgressDebtMode::count, 0, 2'345'678},
        {"a real of 1e12", ProgressDebtMode::customFloat, -1e12, 1e12},
    };
    for (const auto& c : wide) {
        SCOPED_TRACE(c.name);
        const AxisScale s = computeAxisScale(c.mode, c.lo, c.hi);
        const double intervals = (s.max - s.min) / s.interval;
        EXPECT_LE(intervals, 12);
        EXPECT_GE(intervals, 4);
        EXPECT_LT(s.min, c.lo);
        EXPECT_GT(s.max, c.hi);
    }
    // Not a number: an axis, not an endless search.
    EXPECT_EQ(computeAxisScale(ProgressDebtMode::count, 0, std::numeric_limits<double>::infinity()), AxisScale{});
}

// Labels counted from the wrong end (the last day unlabelled), a wrong step, or axis texts that
// carry the unit, a sign on zero, or no decimal for reals.
TEST(ChartLabels, StepsTextsAndWidth) {
    struct Step {
        std::size_t n, step;
    };
    for (const Step c : {Step{0, 1}, Step{7, 1}, Step{8, 2}, Step{14, 2}, Step{15, 3}, Step{30, 5}, Step{31, 5}}) {
        EXPECT_EQ(bottomLabelStep(c.n), c.step) << c.n;
    }

    EXPECT_EQ(formatAxisValue(ProgressDebtMode::time, 0.4), "0");
    EXPECT_EQ(formatAxisValue(ProgressDebtMode::time, -15 * kMinute), "-15min");
    EXPECT_EQ(formatAxisValue(ProgressDebtMode::time, 105 * kMinute), "1h45m");
    EXPECT_EQ(formatAxisValue(ProgressDebtMode::customFloat, 2.0), "2.0");
    EXPECT_EQ(formatAxisValue(ProgressDebtMode::customInt, 2.5), "3");
    EXPECT_EQ(formatMonthDay(CivilDate{2024, 3, 7}), "03-07");
    EXPECT_EQ(formatMonthDay(CivilDate{2024, 12, 25}), "12-25");
    EXPECT_EQ(chartTooltipText(CivilDate{2024, 3, 7}, ProgressDebtMode::customFloat, std::string("km"), 2.26),
              "03-07\n2.3km");

    // -15min, 0, 15min ... 1h45m: the widest is "-15min", six characters.
    const AxisScale time = computeAxisScale(ProgressDebtMode::time, 0, 90 * kMinute);
    EXPECT_EQ(axisLabelWidth(ProgressDebtMode::time, time, chartFakeMeasure), 6 * 8 + 12);
    EXPECT_EQ(axisLabelWidth(ProgressDebtMode::count, AxisScale{0, 0, 0}, chartFakeMeasure), 0);
}

// Day labels at the wrong indices, points not spread over the plot, the y axis upside down, the
// grid's zero line not marked, or a hover that picks a point farther than the threshold.
TEST(ChartGeometry, LineChartPointsLabelsGridAndHitTest) {
    auto eight = chartDays(8);
    for (std::size_t i = 0; i < eight.size(); ++i) eight[i].value = static_cast<double>(i) + 3;  // 3..10
    const ChartLayout line = layoutLineChart(eight, ProgressDebtMode::count, std::nullopt, 400, 220, chartFakeMeasure);
    EXPECT_EQ(line.scale, (AxisScale{2, 2, 12}));
    EXPECT_EQ(chartLabelTexts(line.bottomLabels), (std::vector<std::string>{"03-08", "03-06", "03-04", "03-02"}));
    EXPECT_EQ(chartLabelTexts(line.leftLabels), (std::vector<std::string>{"2", "4", "6", "8", "10", "12"}));
    EXPECT_EQ(line.labelWidth, 2 * 8 + 12);
    EXPECT_EQ(line.left, line.labelWidth);
    EXPECT_EQ(line.bottom, 220 - kChartBottomLabelHeight);
    ASSERT_EQ(line.spots.size(), 8u);
    EXPECT_DOUBLE_EQ(line.spots.front().x, line.left);
    EXPECT_DOUBLE_EQ(line.spots.back().x, line.right);
    EXPECT_GT(line.spots.front().y, line.spots.back().y);  // larger values higher up
    EXPECT_DOUBLE_EQ(line.yOf(2), line.bottom);
    EXPECT_DOUBLE_EQ(line.yOf(12), line.top);
    for (const auto& g : line.grid) EXPECT_FALSE(g.zero);
    EXPECT_DOUBLE_EQ(line.bottomLabels.front().y, line.bottom + kChartBottomLabelTop);

    const double gap = line.spots[1].x - line.spots[0].x;
    ASSERT_GT(gap, 2 * kChartTouchThreshold);
    EXPECT_EQ(line.hitTest(line.spots[3].x + 4, line.spots[3].y), 3u);
    EXPECT_EQ(line.hitTest(line.spots[4].x - 6, 100), 4u);
    EXPECT_FALSE(line.hitTest(line.spots[3].x + kChartTouchThreshold + 1, 100).has_value());
    EXPECT_FALSE(line.hitTest(line.spots[3].x, 220 + 40).has_value());
    EXPECT_EQ(line.tooltips[3], "03-04\n6");

    const auto thirtyOne = layoutLineChart(chartDays(31), ProgressDebtMode::count, std::nullopt, 400, 220,
                                           chartFakeMeasure);
    EXPECT_EQ(chartLabelTexts(thirtyOne.bottomLabels),
              (std::vector<std::string>{"03-31", "03-26", "03-21", "03-16", "03-11", "03-06", "03-01"}));
    EXPECT_TRUE(layoutLineChart({}, ProgressDebtMode::count, std::nullopt, 400, 220, chartFakeMeasure)
                    .bottomLabels.empty());
    const auto single = layoutLineChart(chartDays(1), ProgressDebtMode::count, std::nullopt, 400, 220, chartFakeMeasure);
    ASSERT_EQ(single.spots.size(), 1u);
    EXPECT_GT(single.spots[0].x, single.left);
    EXPECT_LT(single.spots[0].x, single.right);
}

// Bars not grown from zero, too wide for their slot, labels missing the last bar, a negative day
// drawn upward, or a hover outside the bars giving a tooltip.
TEST(ChartGeometry, BarChartBarsLabelsAndHitTest) {
    std::vector<DayValue> days;
    for (int i = 0; i < 30; ++i) days.push_back({CivilDate{2024, 3, 1}.plusDays(i), static_cast<double>(i % 4)});
    days[10].value = -3;
    const ChartLayout bars = layoutBarChart(days, ProgressDebtMode::count, std::nullopt, 400, 220, chartFakeMeasure);
    EXPECT_LT(bars.rangeMin, -3);
    EXPECT_EQ(chartLabelTexts(bars.bottomLabels),
              (std::vector<std::string>{"03-01", "03-06", "03-11", "03-16", "03-21", "03-26", "03-30"}));
    ASSERT_EQ(bars.bars.size(), 30u);
    const double slot = (400 - bars.labelWidth) / 30;
    EXPECT_DOUBLE_EQ(bars.bars[0].width, 0.7 * slot);
    EXPECT_DOUBLE_EQ(bars.bars[1].bottom, bars.zeroY);  // value 1 rises from the zero line
    EXPECT_LT(bars.bars[1].top, bars.zeroY);
    EXPECT_DOUBLE_EQ(bars.bars[10].top, bars.zeroY);    // value -3 hangs below it
    EXPECT_GT(bars.bars[10].bottom, bars.zeroY);
    EXPECT_DOUBLE_EQ(bars.bars[0].top, bars.bars[0].bottom);  // 0: no height
    bool zeroLine = false;
    for (const auto& g : bars.grid) zeroLine = zeroLine || (g.zero && g.y == bars.zeroY);
    EXPECT_TRUE(zeroLine);
    EXPECT_EQ(bars.hitTest(bars.bars[10].centerX + slot * 0.4, 50), 10u);
    EXPECT_EQ(bars.tooltips[10], "03-11\n-3");
    EXPECT_FALSE(bars.hitTest(bars.left - 1, 50).has_value());
    EXPECT_FALSE(bars.hitTest(400, 50).has_value());

    // Seven bars are all labelled; a wide chart caps the bar at 14 points; all zero gives -1..1.
    std::vector<DayValue> week(days.begin(), days.begin() + 7);
    for (auto& d : week) d.value = 0;
    const ChartLayout seven = layoutBarChart(week, ProgressDebtMode::count, std::nullopt, 1200, 220, chartFakeMeasure);
    EXPECT_EQ(seven.bottomLabels.size(), 7u);
    EXPECT_EQ(seven.bars[0].width, 14);
    EXPECT_EQ(seven.scale, (AxisScale{1, -1, 1}));
    // A chart narrower than its bars gives each bar its whole slot down to one point.
    const ChartLayout narrow = layoutBarChart(days, ProgressDebtMode::count, std::nullopt, bars.labelWidth + 15, 220,
                                              chartFakeMeasure);
    EXPECT_DOUBLE_EQ(narrow.bars[0].width, 0.5);
    EXPECT_FALSE(layoutBarChart({}, ProgressDebtMode::count, std::nullopt, 400, 220, chartFakeMeasure)
                     .hitTest(200, 100)
                     .has_value());
}

// Bars far above zero with their grid step taken from their own span: one day of 30 minutes drew
// 32 grid lines (a minute apart from zero up), and days of 40 to 50 a line every 2.
TEST(ChartGeometry, BarGridCoversTheRangeFromZero) {
    struct Case {
        ProgressDebtMode mode;
        std::vector<double> values;
        AxisScale scale;
    };
    const std::vector<Case> cases{
        {ProgressDebtMode::time, {1'800'000}, {300'000, -300'000, 2'100'000}},
        {ProgressDebtMode::count, {40, 50, 45}, {10, -10, 60}},
        {ProgressDebtMode::count, {-12, -3}, {2, -14, 2}},
    };
    for (const auto& c : cases) {
        std::vector<DayValue> days;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            days.push_back({CivilDate{2024, 3, 1}.plusDays(static_cast<std::int64_t>(i)), c.values[i]});
        const ChartLayout bars = layoutBarChart(days, c.mode, std::nullopt, 400, 220, chartFakeMeasure);
        EXPECT_EQ(bars.scale, c.scale) << c.values.front();
        EXPECT_LE(bars.grid.size(), 13u) << c.values.front();
        EXPECT_LE(bars.rangeMin, 0) << c.values.front();
    }
}

// A text alternative that names the wrong period, takes the last of equal highs or lows instead
// of the first, formats values outside the account's mode or unit, speaks English in another
// language, or says something for a chart without data.
TEST(ChartSummary, PeriodEndsAndExtremesInWords) {
    struct Case {
        const char* what;
        std::vector<double> values;
        ProgressDebtMode mode;
        std::optional<std::string> unit;
        const char* expected;
    };
    const Case cases[] = {
        {"a balance in time", {30 * kMinute, 0, 2 * kHour, 90 * kMinute}, ProgressDebtMode::time, std::nullopt,
         "03-01 to 03-04: first 30min, last 1h30m, highest 2h on 03-03, lowest 0s on 03-02"},
        {"ties keep their first day", {5, 9, 9, 5}, ProgressDebtMode::count, std::nullopt,
         "03-01 to 03-04: first 5, last 5, highest 9 on 03-02, lowest 5 on 03-01"},
        {"below zero with a unit", {-2, 3}, ProgressDebtMode::customInt, std::string("km"),
         "03-01 to 03-02: first -2km, last 3km, highest 3km on 03-02, lowest -2km on 03-01"},
        {"one day", {7}, ProgressDebtMode::count, std::nullopt,
         "03-01 to 03-01: first 7, last 7, highest 7 on 03-01, lowest 7 on 03-01"},
        {"no data", {}, ProgressDebtMode::count, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::vector<ChartPoint> points = chartDays(c.values.size());
        std::vector<DayValue> days;
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].value = c.values[i];
            days.push_back({points[i].date, c.values[i]});
        }
        EXPECT_EQ(chartSummaryText(points, c.mode, c.unit), c.expected) << c.what;
        EXPECT_EQ(chartSummaryText(days, c.mode, c.unit), c.expected) << c.what << " (bars)";
    }

    std::vector<ChartPoint> points = chartDays(2);
    points[1].value = 4;
    AppLocalizations::setCurrent(Language::es);
    EXPECT_EQ(chartSummaryText(points, ProgressDebtMode::count, std::nullopt),
              "Del 03-01 al 03-02: primero 1, último 4, máximo 4 el 03-02, mínimo 1 el 03-01");
    AppLocalizations::setCurrent(Language::ja);
    EXPECT_EQ(chartSummaryText(points, ProgressDebtMode::count, std::nullopt),
              "03-01〜03-02：最初 1、最後 4、最高 4（03-02）、最低 1（03-01）");
    AppLocalizations::setCurrent(Language::en);
}
