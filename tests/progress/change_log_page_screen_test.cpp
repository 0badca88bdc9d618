// The change log page in the main window's root under the test display, over a database with
// bookings on the last days: the period from the history's first day, the net change, the three
// charts (their points and bars read back by hovering across them), the log rows, a period chosen
// in the dialog, and an account without entries.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <set>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "change_log_fixture.hpp"
#include "chart_hover.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "model/zone_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/router.hpp"
#include "progress/chart_layout.hpp"
#include "support/root_window.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

class ChangeLogPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        app = std::make_unique<test::RootWindow>("change-log-page");
        today = ZoneTime::local().dateOf(DateTime::now());
    }
    void TearDown() override { app.reset(); }

    Uuid account(const std::string& name, ProgressDebtMode mode) {
        return test::addProgressAccountRow(*app->db, ProgressDebtModel::create(name, mode, true, 1024));
    }
    // Noon of a day `daysAgo` before today.
    std::int64_t noon(int daysAgo) {
        return ZoneTime::local().startOfDay(today.plusDays(-daysAgo)).millisecondsSinceEpoch() + 12 * 3'600'000;
    }
    void openLogs(const Uuid& id) {
        ASSERT_TRUE(app->open(760, 1000));
        app->router->push("/progress/" + id.toBase64Url() + "/logs");
    }
    GtkWidget* page() {
        return test::findWidget(app->root, [](GtkWidget* w) { return std::string(gtk_widget_get_name(w)) == "change-log-page"; });
    }
    GtkWidget* named(const std::string& name) {
        return test::findWidget(app->root, [&](GtkWidget* w) {
            return std::string(gtk_widget_get_name(w)) == name && gtk_widget_get_mapped(w);
        });
    }
    bool shows(const std::string& text) {
        GtkWidget* p = page();
        if (!p) return false;
        const auto texts = test::shownTexts(p);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool showsSoon(const std::string& text) { return test::spinUntil([&] { return shows(text); }, 10s); }
    std::string allTexts() {
        std::string s;
        if (GtkWidget* p = page())
            for (auto& t : test::shownTexts(p)) s += "[" + t + "] ";
        return s;
    }
    // Every tooltip the chart gives when the pointer crosses it at mid-height, left to right.
    std::vector<std::string> tooltipsAcross(GtkWidget* chart) {
        return test::chartTooltipsAcross(chart, gtk_widget_get_allocated_height(chart) / 2.0);
    }
    std::string tip(int daysAgo, const std::string& value) {
        return formatMonthDay(today.plusDays(-daysAgo)) + "\n" + value;
    }
    std::string chipText(int fromDaysAgo) {
        return formatMonthDay(today.plusDays(-fromDaysAgo)) + " ~ " + formatMonthDay(today);
    }

    std::unique_ptr<test::RootWindow> app;
    CivilDate today;
};

}  // namespace

// The period not starting at the history's first day, a planned booking in the balance or a
// transfer in the totals, bars on the wrong days, the log missing entries, or hover giving no
// tooltip.
TEST_F(ChangeLogPageScreenTest, ChartsNetChangeAndLogOfAnAccountWithHistory) {
    const Uuid id = account("Reading", ProgressDebtMode::count);
    test::bookProgressAt(*app->db, id, ProgressLogReason::manualAdjust, {.timesDelta = 2}, noon(3));
    test::bookProgressAt(*app->db, id, ProgressLogReason::taskLink, {.timesDelta = 3}, noon(1));
    // Today's two before now, whenever the test runs.
    const std::int64_t dayStart = ZoneTime::local().startOfDay(today).millisecondsSinceEpoch();
    const std::int64_t sinceDayStart = DateTime::now().millisecondsSinceEpoch() - dayStart;
    test::bookProgressAt(*app->db, id, ProgressLogReason::planned, {.timesDelta = 5}, dayStart + sinceDayStart / 3);
    test::bookProgressAt(*app->db, id, ProgressLogReason::transfer, {.timesDelta = -1},
                         dayStart + sinceDayStart * 2 / 3);
    openLogs(id);
    ASSERT_TRUE(showsSoon("Net Change: +4")) << allTexts();
    EXPECT_TRUE(shows(chipText(3))) << allTexts();
    for (const char* heading : {"Balance", "Total Completed", "Daily Completed"}) EXPECT_TRUE(shows(heading)) << heading;
    EXPECT_FALSE(shows("No change logs"));

    std::vector<std::string> logTexts;
    for (const auto& t : test::shownTexts(page()))
        if (t.find(": ") != std::string::npos && t.find(" (") != std::string::npos) logTexts.push_back(t);
    ASSERT_EQ(logTexts.size(), 4u) << allTexts();
    EXPECT_EQ(logTexts[0].rfind("Balance Transfer: -1 (", 0), 0u) << logTexts[0];
    EXPECT_EQ(logTexts[1].rfind("Planned: +5 (", 0), 0u) << logTexts[1];
    EXPECT_EQ(logTexts[3].rfind("Manual Adjust: +2 (", 0), 0u) << logTexts[3];

    GtkWidget* balance = named("change-log-balance-chart");
    GtkWidget* total = named("change-log-total-chart");
    GtkWidget* daily = named("change-log-daily-chart");
    ASSERT_TRUE(balance && total && daily);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_allocated_height(daily) == 220; }, 5s));
    EXPECT_EQ(gtk_widget_get_allocated_height(balance), 220);
    // The history began 3 days ago: the day before it and 4 days of line, 4 bars.
    EXPECT_EQ(tooltipsAcross(balance),
              (std::vector<std::string>{tip(4, "0"), tip(3, "2"), tip(2, "2"), tip(1, "5"), tip(0, "4")}));
    EXPECT_EQ(tooltipsAcross(total),
              (std::vector<std::string>{tip(4, "0"), tip(3, "2"), tip(2, "2"), tip(1, "5"), tip(0, "10")}));
    EXPECT_EQ(tooltipsAcross(daily), (std::vector<std::string>{tip(3, "2"), tip(2, "0"), tip(1, "3"), tip(0, "5")}));

    // The screenshots show the tooltip of the balance's last day.
    const int width = gtk_widget_get_allocated_width(balance);
    for (int x = width - 1; x > 0 && test::accessibleDescriptionOf(balance).find('\n') == std::string::npos; --x)
        test::sendMotionTo(balance, x, 110);
    EXPECT_EQ(test::accessibleDescriptionOf(balance), tip(0, "4"));
    for (bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::spinUntil([] { return false; }, 300ms);  // the theme's 200 ms transitions
        test::maybeSaveWindowScreenshot(app->window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("change-log-page-") + (dark ? "dark" : "light"));
    }
    appTheme().apply(ThemeMode::light, 0xFF2196F3);
}

// An account without entries: "No change logs", a zero net change and flat charts over the last
// seven days; "Last 30 Days" in the period dialog re-periods the chip and the charts (the first
// day comes from an older task) without reloading.
TEST_F(ChangeLogPageScreenTest, NoEntriesAndChoosingAPeriod) {
    const Uuid id = account("Running", ProgressDebtMode::time);
    runUntilComplete(app->db->taskDao().insertTask(
        TaskModel::create(wallDate(today.plusDays(-40)), TaskCreation{.content = "an old task"})));
    openLogs(id);
    ASSERT_TRUE(showsSoon("No change logs")) << allTexts();
    EXPECT_TRUE(shows("Net Change: 0s")) << allTexts();
    EXPECT_TRUE(shows(chipText(6))) << allTexts();
    GtkWidget* daily = named("change-log-daily-chart");
    ASSERT_NE(daily, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_allocated_height(daily) == 220; }, 5s));
    EXPECT_EQ(tooltipsAcross(daily).size(), 7u);
    EXPECT_EQ(tooltipsAcross(named("change-log-balance-chart")).front(), tip(7, "0s"));

    GtkWidget* chip = test::findButton(app->root, "Period " + chipText(6));
    ASSERT_NE(chip, nullptr) << allTexts();
    gtk_button_clicked(GTK_BUTTON(chip));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Select Date Range")) != nullptr; }, 10s));
    GtkWidget* last30 = test::findButton(dialog, "Last 30 Days");
    ASSERT_NE(last30, nullptr);
    gtk_button_clicked(GTK_BUTTON(last30));
    GtkWidget* confirm = test::findButton(dialog, "Confirm");
    ASSERT_NE(confirm, nullptr);
    gtk_button_clicked(GTK_BUTTON(confirm));
    ASSERT_TRUE(showsSoon(chipText(29))) << allTexts();
    EXPECT_TRUE(shows("No change logs"));
    // The bars follow once their animation has run.
    EXPECT_TRUE(test::spinUntil([&] { return tooltipsAcross(daily).size() == 30u; }, 5s)) << tooltipsAcross(daily).size();
}

// An account that is gone shows "Error" instead of a page of empty charts.
TEST_F(ChangeLogPageScreenTest, UnknownAccountShowsError) {
    openLogs(Uuid::generate());
    EXPECT_TRUE(showsSoon("Error")) << allTexts();
    EXPECT_FALSE(shows("Balance"));
}
