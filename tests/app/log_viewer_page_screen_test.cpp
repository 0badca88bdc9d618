// The log screen in the main window's root under the test display: the logger's entries as rows
// with time, level and message, a new entry added as one row at the bottom while the rows already
// there stay the same widgets, the level filter, and "Copy Log" putting the whole log on the
// clipboard.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/router.hpp"
#include "support/root_window.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

class LogViewerPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        levelBefore = Logger::instance().level();
        Logger::instance().setLevel(LogLevel::trace);
        Logger::instance().clearRecent();
        app = std::make_unique<test::RootWindow>("log-viewer-page");
    }
    void TearDown() override {
        app.reset();
        Logger::instance().setLevel(levelBefore);
        Logger::instance().clearRecent();
    }
    GtkWidget* page() {
        return test::findWidget(app->root, [](GtkWidget* w) { return std::string(gtk_widget_get_name(w)) == "log-viewer-page"; });
    }
    // The rows in list order.
    std::vector<GtkWidget*> rows() {
        std::vector<GtkWidget*> out;
        GtkWidget* p = page();
        if (!p) return out;
        collectRows(p, out);
        return out;
    }
    static void collectRows(GtkWidget* w, std::vector<GtkWidget*>& out) {
        if (!gtk_widget_get_mapped(w)) return;
        if (GTK_IS_LIST_BOX_ROW(w)) {
            out.push_back(w);
            return;
        }
        if (!GTK_IS_CONTAINER(w)) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next) collectRows(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        for (GtkWidget* r : rows()) out.push_back(test::accessibleNameOf(r));
        return out;
    }
    bool rowsAre(std::size_t n) {
        return test::spinUntil([&] { return rows().size() == n; }, 10s);
    }
    void press(const std::string& name) {
        GtkWidget* b = test::findButton(page(), name);
        ASSERT_NE(b, nullptr) << name;
        gtk_button_clicked(GTK_BUTTON(b));
    }
    static bool endsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

    LogLevel levelBefore = LogLevel::info;
    std::unique_ptr<test::RootWindow> app;
};

}  // namespace

// Entries missing or out of order, a new entry that rebuilds the rows instead of adding one, a
// filter that keeps debug rows, or a copy that leaves entries out.
TEST_F(LogViewerPageScreenTest, ShowsFollowsFiltersAndCopiesTheLog) {
    Logger::instance().debug("alpha starts");
    Logger::instance().info("beta runs");
    Logger::instance().error("gamma failed", "disk full");
    ASSERT_TRUE(app->open(900, 700));
    app->router->push(std::string(kLogViewerPath));
    ASSERT_TRUE(test::spinUntil([&] { return page() != nullptr; }, 10s));
    // Opening the page may log (the root, the jobs): the three are there, in order.
    ASSERT_TRUE(test::spinUntil([&] { return rows().size() >= 3; }, 10s));
    std::vector<std::string> names = rowNames();
    ASSERT_TRUE(endsWith(names[0], " Debug alpha starts")) << names[0];
    EXPECT_TRUE(endsWith(names[1], " Info beta runs")) << names[1];
    EXPECT_TRUE(endsWith(names[2], " Error gamma failed: disk full")) << names[2];
    EXPECT_EQ(names[0].substr(4, 1), "-") << "the row starts with its date and time: " << names[0];

    const std::vector<GtkWidget*> before = rows();
    Logger::instance().warning("delta noticed");
    ASSERT_TRUE(rowsAre(before.size() + 1));
    const std::vector<GtkWidget*> after = rows();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the rows shown stay the same widgets";
    EXPECT_TRUE(endsWith(test::accessibleNameOf(after.back()), " Warning delta noticed"));
    // Every level's colour, when the run names a folder for the screenshots.
    for (bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::spinUntil([] { return false; }, 300ms);  // the theme's 200 ms transitions
        test::maybeSaveWindowScreenshot(app->window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("log-viewer-page-") + (dark ? "dark" : "light"));
    }
    appTheme().apply(ThemeMode::light, 0xFF2196F3);

    press("Info and above");
    ASSERT_TRUE(test::spinUntil([&] {
        for (const auto& n : rowNames())
            if (n.find(" Debug ") != std::string::npos) return false;
        return !rows().empty();
    }, 10s));
    EXPECT_TRUE(endsWith(rowNames().front(), " Info beta runs"));
    press("Errors");
    ASSERT_TRUE(test::spinUntil([&] {
        const auto shown = rowNames();
        return !shown.empty() && std::all_of(shown.begin(), shown.end(), [](const std::string& n) {
                   return n.find(" Error ") != std::string::npos;
               });
    }, 10s));
    EXPECT_TRUE(endsWith(rowNames().front(), " Error gamma failed: disk full"));

    press("Copy Log");
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    ASSERT_NE(text, nullptr);
    const std::string copied = text;
    g_free(text);
    for (const char* line : {" debug alpha starts\n", " info beta runs\n", " error gamma failed: disk full\n",
                             " warning delta noticed\n"})
        EXPECT_NE(copied.find(line), std::string::npos) << line << " in " << copied;
}

// A long log must not make a row per entry at once, and "Show Earlier Entries" must put the
// entries just above the window on top, in order, until none is left above.
TEST_F(LogViewerPageScreenTest, LongLogShowsItsNewestRowsFirst) {
    for (int i = 0; i < 250; ++i) Logger::instance().info("entry " + std::to_string(i));
    ASSERT_TRUE(app->open(900, 700));
    app->router->push(std::string(kLogViewerPath));
    ASSERT_TRUE(test::spinUntil([&] { return page() != nullptr && !rows().empty(); }, 10s));
    ASSERT_TRUE(rowsAre(200)) << rows().size();
    // Opening the page may log a few entries of its own after the 250.
    const std::string first = rowNames().front();
    const std::size_t marker = first.find(" Info entry ");
    ASSERT_NE(marker, std::string::npos) << first;
    const std::size_t above = std::stoul(first.substr(marker + 12));
    EXPECT_GE(above, 50u);
    EXPECT_LE(above, 60u);
    GtkWidget* earlier = test::findWidget(page(), [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && test::accessibleNameOf(w).rfind("Show Earlier Entries (", 0) == 0;
    });
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(test::accessibleNameOf(earlier), "Show Earlier Entries (" + std::to_string(above) + ")");
    const GtkWidget* firstBefore = rows().front();
    gtk_button_clicked(GTK_BUTTON(earlier));
    ASSERT_TRUE(test::spinUntil([&] { return rows().size() == 200 + above; }, 10s)) << rows().size();
    const std::vector<std::string> names = rowNames();
    for (std::size_t i = 0; i < above; ++i)
        EXPECT_TRUE(endsWith(names[i], " Info entry " + std::to_string(i))) << names[i];
    EXPECT_EQ(rows()[above], firstBefore) << "the rows already shown stay";
    EXPECT_TRUE(test::spinUntil([&] { return !gtk_widget_get_mapped(earlier); }, 5s)) << "nothing is left above";
}
