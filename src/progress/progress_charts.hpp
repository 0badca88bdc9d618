// The two charts of progress tracking, drawn with cairo and Pango from the layout of
// chart_layout.hpp: a line chart of a day series with the area below it filled, and a bar chart
// of daily totals. Both fill the width their parent gives them at the height asked for, redraw
// with the theme, animate a change of data over 150 ms (a tick callback, so no timer outlives
// the widget) and show the tooltip of the point or bar under the pointer. A screen reader hears
// that tooltip, and away from the points what the chart shows in words (chartSummaryText).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "progress/chart_layout.hpp"
#include "progress/progress_series.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct ProgressChartCanvas;

// What both charts share: the drawing area, hover and the animation.
class ProgressChart {
public:
    ~ProgressChart();
    ProgressChart(const ProgressChart&) = delete;
    ProgressChart& operator=(const ProgressChart&) = delete;

    Gtk::Widget& widget();
    // The layout at the widget's present size, with the data as it will stand after the animation.
    ChartLayout layout() const;
    // What the pointer at (x, y) of the widget touches: its tooltip is shown, and its text given.
    std::optional<std::string> hoverAt(double x, double y);
    std::optional<std::string> shownTooltip() const;
    bool animating() const;

protected:
    ProgressChart(ProgressDebtMode mode, std::optional<std::string> unit);

    ProgressDebtMode mode_;
    std::optional<std::string> unit_;
    std::unique_ptr<ProgressChartCanvas> canvas_;
};

class ProgressLineChart : public ProgressChart {
public:
    ProgressLineChart(std::vector<ChartPoint> points, ProgressDebtMode mode, std::optional<std::string> unit,
                      int height);
    // New data, animated from what is shown now.
    void setPoints(std::vector<ChartPoint> points, ProgressDebtMode mode, std::optional<std::string> unit);
    const std::vector<ChartPoint>& points() const { return points_; }

private:
    std::vector<ChartPoint> points_;
};

class ProgressBarChart : public ProgressChart {
public:
    ProgressBarChart(std::vector<DayValue> days, ProgressDebtMode mode, std::optional<std::string> unit, int height);
    void setDays(std::vector<DayValue> days, ProgressDebtMode mode, std::optional<std::string> unit);
    const std::vector<DayValue>& days() const { return days_; }

private:
    std::vector<DayValue> days_;
};

}  // namespace ksv
