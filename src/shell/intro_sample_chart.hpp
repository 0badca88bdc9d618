// The sample chart of the tour's progress page: seven fixed days of a count-mode account, drawn
// with cairo as bars above and below the zero line. The progress screens bring the real chart.
#pragma once

#include <array>
#include <memory>
#include <string_view>

namespace Gtk {
class Widget;
}

namespace ksv {

struct IntroChartDay {
    std::string_view label;  // month/day
    int value;
};
inline constexpr std::array<IntroChartDay, 7> kIntroChartDays{{
    {"8/26", 0}, {"8/27", -2}, {"8/28", -1}, {"8/29", -1}, {"8/30", 1}, {"8/31", 0}, {"9/1", 0}}};
inline constexpr int kIntroChartHeight = 140;

class IntroSampleChart {
public:
    IntroSampleChart();
    ~IntroSampleChart();
    IntroSampleChart(const IntroSampleChart&) = delete;
    IntroSampleChart& operator=(const IntroSampleChart&) = delete;
    Gtk::Widget& widget();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
