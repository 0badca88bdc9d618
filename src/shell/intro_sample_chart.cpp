/*
 * Turns the constant sample days into count-mode chart points and hands them, at a fixed height,
 * to a line chart that the wrapper owns and whose widget it passes on.
 */
#include "shell/intro_sample_chart.hpp"

#include <gtkmm/widget.h>

#include "progress/progress_charts.hpp"
#include "progress/progress_series.hpp"

namespace ksv {

std::vector<ChartPoint> introChartPoints() {
    std::vector<ChartPoint> points;
    for (const auto& day : kIntroChartDays) points.push_back({day.date, static_cast<double>(day.value), false});
    markSeriesDots(points);
    return points;
}

IntroSampleChart::IntroSampleChart()
    : chart_(std::make_unique<ProgressLineChart>(introChartPoints(), ProgressDebtMode::count, std::nullopt,
                                                 kIntroChartHeight)) {
    chart_->widget().set_name("intro-sample-chart");
}

// Defined here, where the chart type is complete: the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
IntroSampleChart::~IntroSampleChart() = default;
Gtk::Widget& IntroSampleChart::widget() { return chart_->widget(); }
ProgressLineChart& IntroSampleChart::chart() { return *chart_; }

}  // namespace ksv
