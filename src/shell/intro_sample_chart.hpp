// The sample chart of the tour's progress page: seven fixed days of a count-mode account, drawn
// by the progress screens' own line chart.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "model/civil_date.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProgressLineChart;
struct ChartPoint;

struct IntroChartDay {
    CivilDate date;
    int value;
};
inline constexpr std::array<IntroChartDay, 7> kIntroChartDays{{{{2026, 8, 26}, 0},
                                                               {{2026, 8, 27}, -2},
                                                               {{2026, 8, 28}, -1},
                                                               {{2026, 8, 29}, -1},
                                                               {{2026, 8, 30}, 1},
                                                               {{2026, 8, 31}, 0},
                                                               {{2026, 9, 1}, 0}}};
inline constexpr int kIntroChartHeight = 140;

// The sample days as chart points, dotted as a day series is.
std::vector<ChartPoint> introChartPoints();

class IntroSampleChart {
public:
    IntroSampleChart();
    ~IntroSampleChart();
    IntroSampleChart(const IntroSampleChart&) = delete;
    IntroSampleChart& operator=(const IntroSampleChart&) = delete;
    Gtk::Widget& widget();
    ProgressLineChart& chart();

private:
    std::unique_ptr<ProgressLineChart> chart_;
};

}  // namespace ksv
