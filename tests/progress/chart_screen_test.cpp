// The two chart widgets in a real window: the layout at the size GTK gives them, hover tooltips,
// the 150 ms animation of a data change, and the tour's page 3 drawing the sample days with the
// line chart in count mode.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "platform/event_loop.hpp"
#include "platform/router.hpp"
#include "progress/progress_charts.hpp"
#include "shell/intro_sample_chart.hpp"
#include "chart_hover.hpp"
#include "support/root_window.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

std::vector<ChartPoint> chartScreenPoints(std::initializer_list<double> values) {
    std::vector<ChartPoint> points;
    CivilDate day{2024, 3, 1};
    for (double v : values) {
        points.push_back({day, v, true});
        day = day.nextDay();
    }
    return points;
}

// A toplevel holding one chart widget.
struct ChartWindow {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    explicit ChartWindow(Gtk::Widget& chart) {
        gtk_window_set_default_size(GTK_WINDOW(window), 420, 220);
        gtk_container_add(GTK_CONTAINER(window), chart.gobj());
        gtk_widget_show_all(window);
    }
    ~ChartWindow() {
        // The chart widget belongs to its chart object, not to the window.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child) gtk_container_remove(GTK_CONTAINER(window), child);
        gtk_widget_destroy(window);
    }
};

}  // namespace

// A layout computed at another size than drawn, a tooltip for a point the pointer is not on, or
// an animation that never ends (or never starts) on new data.
TEST(ChartScreenTest, HoverAndAnimationOfBothCharts) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    ProgressLineChart line(chartScreenPoints({3, 5, 4, 10}), ProgressDebtMode::count, std::nullopt, 220);
    ChartWindow lineWindow(line.widget());
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_allocated_width(line.widget().gobj()) >= 400; }, 5s));
    const ChartLayout layout = line.layout();
    EXPECT_EQ(layout.bottom, 220 - kChartBottomLabelHeight);
    ASSERT_EQ(layout.spots.size(), 4u);
    EXPECT_EQ(line.hoverAt(layout.spots[1].x + 3, 100), "03-02\n5");
    EXPECT_EQ(line.shownTooltip(), "03-02\n5");
    EXPECT_EQ(test::accessibleDescriptionOf(line.widget().gobj()), "03-02\n5");
    EXPECT_EQ(line.hoverAt((layout.spots[1].x + layout.spots[2].x) / 2, 100), std::nullopt);
    EXPECT_EQ(line.shownTooltip(), std::nullopt);
    // Off the points a screen reader hears what the chart shows in words, not the last tooltip.
    EXPECT_EQ(test::accessibleDescriptionOf(line.widget().gobj()),
              "03-01 to 03-04: first 3, last 10, highest 10 on 03-04, lowest 3 on 03-01");

    line.setPoints(chartScreenPoints({1, 2}), ProgressDebtMode::time, std::nullopt);
    EXPECT_TRUE(line.animating());
    EXPECT_TRUE(test::spinUntil([&] { return !line.animating(); }, 2s));
    const ChartLayout after = line.layout();
    ASSERT_EQ(after.spots.size(), 2u);
    EXPECT_EQ(after.tooltips.back(), "03-02\n0s");
    // New data, new words: none kept from the data before.
    EXPECT_EQ(test::accessibleDescriptionOf(line.widget().gobj()),
              "03-01 to 03-02: first 0s, last 0s, highest 0s on 03-02, lowest 0s on 03-01");

    ProgressBarChart bars({{CivilDate{2024, 3, 1}, 2}, {CivilDate{2024, 3, 2}, -1}}, ProgressDebtMode::customInt,
                          std::string("km"), 220);
    ChartWindow barWindow(bars.widget());
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_allocated_width(bars.widget().gobj()) >= 400; }, 5s));
    const ChartLayout barLayout = bars.layout();
    ASSERT_EQ(barLayout.bars.size(), 2u);
    EXPECT_EQ(bars.hoverAt(barLayout.bars[1].centerX, 60), "03-02\n-1km");
    EXPECT_EQ(bars.hoverAt(barLayout.left - 2, 60), std::nullopt);
    bars.setDays({{CivilDate{2024, 3, 1}, 4}}, ProgressDebtMode::customInt, std::string("km"));
    EXPECT_TRUE(test::spinUntil([&] { return !bars.animating(); }, 2s));
    EXPECT_EQ(bars.layout().tooltips, (std::vector<std::string>{"03-01\n4km"}));
    EXPECT_EQ(test::accessibleDescriptionOf(bars.widget().gobj()),
              "03-01 to 03-01: first 4km, last 4km, highest 4km on 03-01, lowest 4km on 03-01");
}

// The tour's page 3 keeping its own painter, the sample days lost, or the dots of a flat stretch;
// its chart is read back by hovering across it.
TEST(ChartScreenTest, IntroPageThreeDrawsTheSampleDays) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    const auto points = introChartPoints();
    ASSERT_EQ(points.size(), 7u);
    std::vector<bool> dots;
    for (const auto& p : points) dots.push_back(p.showDot);
    // 0, -2, -1, -1, 1, 0, 0
    EXPECT_EQ(dots, (std::vector<bool>{true, true, true, true, true, true, true}));

    test::RootWindow app("intro-chart");
    ASSERT_TRUE(app.open(760, 1000));
    app.router->push("/intro/view");
    for (int i = 0; i < 2; ++i) {
        GtkWidget* next = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (next = test::findButton(app.root, "Next")) != nullptr; }, 10s));
        gtk_button_clicked(GTK_BUTTON(next));
        EventLoop::instance().runUntilIdle();
    }
    GtkWidget* chart = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        chart = test::findWidget(app.root, [](GtkWidget* w) {
            return std::string(gtk_widget_get_name(w)) == "intro-sample-chart" && gtk_widget_get_mapped(w);
        });
        return chart != nullptr;
    }, 10s));
    // Let the stack's page transition settle before reading and photographing.
    test::spinUntil([] { return false; }, 600ms);
    EXPECT_EQ(gtk_widget_get_allocated_height(chart), kIntroChartHeight);
    const std::vector<std::string> seen = test::chartTooltipsAcross(chart, kIntroChartHeight / 2.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"08-26\n0", "08-27\n-2", "08-28\n-1", "08-29\n-1", "08-30\n1", "08-31\n0",
                                              "09-01\n0"}));
    for (bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::spinUntil([] { return false; }, 300ms);
        test::maybeSaveWindowScreenshot(app.window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("intro-page-3-") + (dark ? "dark" : "light"));
    }
    appTheme().apply(ThemeMode::light, 0xFF2196F3);
}
