// The journal page in the main window's root under the test display: the rows around the anchor
// (day headers with weekdays, a folded empty range, the terminals), the day texts as they load,
// "Go to this day" back on My Day at that date, "Today" anchoring anew, and a page closed before
// its feed is ready.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/date_locale_names.hpp"
#include "app/theme/app_theme.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "engine/day_generation.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "support/root_window.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/journal_rows.hpp"
#include "tasks/task_providers.hpp"
#include "app/widget_tree.hpp"

using namespace ksv;

namespace {

class JournalPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        app = std::make_unique<test::RootWindow>("journal-page");
        today = wallNowIn("").date;
    }
    void TearDown() override { app.reset(); }
    void add(CivilDate day, const std::string& content) {
        runUntilComplete(app->db->taskDao().insertTask(TaskModel::create(wallDate(day), {.content = content})));
    }
    void open() {
        ASSERT_TRUE(app->open(700, 900));
        root = app->root;
        router = app->router.get();
        container = app->container.get();
    }
    GtkWidget* page() {
        return test::findWidget(root, [](GtkWidget* w) { return std::string(gtk_widget_get_name(w)) == "journal-page"; });
    }
    bool shows(const std::string& text) {
        GtkWidget* p = page();
        if (!p) return false;
        const auto texts = test::shownTexts(p);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool showsSoon(const std::string& text) {
        return test::spinUntil([&] { return shows(text); }, std::chrono::seconds(10));
    }
    std::string allTexts() {
        std::string s;
        if (GtkWidget* p = page())
            for (auto& t : test::shownTexts(p)) s += "[" + t + "] ";
        return s;
    }

    std::unique_ptr<test::RootWindow> app;
    CivilDate today;
    GtkWidget* root = nullptr;
    Router* router = nullptr;
    ProviderContainer* container = nullptr;
};

}  // namespace

// The feed's rows on screen: wrong headers, a missing weekday, an unfolded range, texts that
// never arrive, or "Go to this day" that leaves My Day on another date fail here.
TEST_F(JournalPageScreenTest, RowsAroundTheAnchorAndGoToThisDay) {
    add(today, "Water the plants");
    add(today.plusDays(-1), "Read a chapter");
    add(today.plusDays(-7), "Long walk");
    add(today.plusDays(2), "Dentist");
    open();
    router->push("/journal", today);
    ASSERT_TRUE(showsSoon("Reached the beginning")) << allTexts();
    const DateLocaleNames names = container->read(dateLocaleNamesProvider);
    for (const std::string& text :
         {std::string("Today"), std::string("Yesterday"), journalWeekdayName(today, names),
          journalWeekdayName(today.plusDays(-1), names), journalRangeLabel(today.plusDays(-6), today.plusDays(-2), today),
          std::string("No tasks"), std::string("Tomorrow"), std::string("Reached the end"),
          journalDayLabel(today.plusDays(-7), today)})
        EXPECT_TRUE(shows(text)) << text << ": " << allTexts();
    EXPECT_TRUE(showsSoon("Water the plants,")) << allTexts();
    EXPECT_TRUE(showsSoon("Read a chapter,")) << allTexts();
    EXPECT_TRUE(showsSoon("Dentist,")) << allTexts();
    // Tomorrow holds no task: it is folded, as a one-day range, with "No tasks".
    EXPECT_FALSE(shows("No tasks for today")) << allTexts();

    for (bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(app->window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("journal-page-") + (dark ? "dark" : "light"));
    }
    appTheme().apply(ThemeMode::light, 0xFF2196F3);

    GtkWidget* go = test::findButton(root, "Go to this day " + formatDate(today.plusDays(-1)));
    ASSERT_NE(go, nullptr) << allTexts();
    gtk_button_clicked(GTK_BUTTON(go));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/"; }));
    EXPECT_EQ(container->read(selectedDateProvider), today.plusDays(-1));
    EXPECT_FALSE(container->read(dateIsUnspecifiedProvider));
}

// An empty database: today's row says "No tasks for today" between the two terminals. Opened on
// a past date the page shows "Today" once "Today" anchors it anew.
TEST_F(JournalPageScreenTest, EmptyJournalAndAnchoringAnew) {
    open();
    router->push("/journal", today.plusDays(-30));
    ASSERT_TRUE(showsSoon("Reached the beginning")) << allTexts();
    EXPECT_TRUE(shows("Today"));
    EXPECT_TRUE(shows("No tasks for today"));
    EXPECT_TRUE(shows("Reached the end"));
    GtkWidget* todayButton = test::findButton(root, "Today");
    ASSERT_NE(todayButton, nullptr);
    gtk_button_clicked(GTK_BUTTON(todayButton));
    ASSERT_TRUE(showsSoon("No tasks for today")) << allTexts();
    EXPECT_EQ(router->current().location, "/journal");
}

// A journal closed before its feed is ready drops the feed; nothing of the page runs later.
TEST_F(JournalPageScreenTest, ClosedBeforeItsFeedIsReady) {
    add(today.plusDays(-3), "Earlier");
    open();
    router->push("/journal");
    router->pop();
    EventLoop::instance().runUntilIdle();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(page(), nullptr);
    EXPECT_EQ(router->current().location, "/");
}

// A long history: the page opens with the anchor's row at the top of the view and builds only
// the rows near it; scrolling up to the top keeps adding the older rows (keeping the view where
// it was) until the beginning, the texts of the rows that come into view arrive, and scrolling
// down reaches the end.
TEST_F(JournalPageScreenTest, LongHistoryBuildsRowsAsTheViewNearsThem) {
    for (int n = 1; n <= 90; ++n) add(today.plusDays(-n), "Day " + std::to_string(n) + " back");
    add(today, "Water the plants");
    for (int n = 1; n <= 30; ++n) add(today.plusDays(n), "Day " + std::to_string(n) + " ahead");
    open();
    router->push("/journal", today);
    ASSERT_TRUE(showsSoon("Water the plants,")) << allTexts();
    GtkWidget* scroller = test::findWidget(page(), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    ASSERT_NE(scroller, nullptr);
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    EXPECT_FALSE(shows("Reached the beginning"));
    EXPECT_FALSE(shows("Day 40 back,"));
    EXPECT_FALSE(shows("Reached the end"));
    // The anchor's header stands at the top of the view.
    GtkWidget* todayLabel = test::findWidget(page(), [](GtkWidget* w) {
        return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "Today";
    });
    ASSERT_NE(todayLabel, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_adjustment_get_value(v) > 0; }));
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(todayLabel, scroller, 0, 0, &x, &y));
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 60);

    // Up to the top, again and again: the older rows come, the view does not jump to the top.
    bool jumped = false;
    for (int i = 0; i < 40 && !shows("Reached the beginning"); ++i) {
        gtk_adjustment_set_value(v, 0);
        test::spinUntil([&] { return gtk_adjustment_get_value(v) > 0 || shows("Reached the beginning"); },
                        std::chrono::seconds(2));
        if (!shows("Reached the beginning") && gtk_adjustment_get_value(v) == 0) jumped = true;
    }
    EXPECT_TRUE(shows("Reached the beginning")) << allTexts();
    EXPECT_FALSE(jumped);
    // The last rows put above keep the view where it was; then up to the very top.
    ASSERT_TRUE(test::spinUntil([&] { return gtk_adjustment_get_value(v) > 0; }));
    gtk_adjustment_set_value(v, 0);
    EXPECT_TRUE(showsSoon("Day 90 back,")) << allTexts();
    for (int i = 0; i < 40 && !shows("Reached the end"); ++i) {
        gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v));
        test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shows("Reached the end")) << allTexts();
    EXPECT_TRUE(showsSoon("Day 30 ahead,")) << allTexts();
}

// "Select Date": the picker opens at the anchor within the journal's bounds, and the picked day
// anchors the page anew with its row at the top of the view.
TEST_F(JournalPageScreenTest, SelectDateAnchorsAtThePickedDay) {
    for (int n = 1; n <= 40; ++n) add(today.plusDays(-n), "Day " + std::to_string(n) + " back");
    add(today, "Water the plants");
    open();
    router->push("/journal", today);
    ASSERT_TRUE(showsSoon("Water the plants,")) << allTexts();
    GtkWidget* pick = test::findButton(root, "Select Date");
    ASSERT_NE(pick, nullptr);
    gtk_button_clicked(GTK_BUTTON(pick));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next)
            if (GTK_IS_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) {
                const char* title = gtk_window_get_title(GTK_WINDOW(t->data));
                if (title && std::string(title) == "Select Date") dialog = GTK_WIDGET(t->data);
            }
        g_list_free(tops);
        return dialog != nullptr;
    }));
    const CivilDate first = today.plusDays(-40);
    EXPECT_TRUE(test::findWidget(dialog, [&](GtkWidget* w) {
        return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) ==
                                      formatDate(first) + " – " + formatDate(today);
    })) << "the picker's bounds";
    GtkWidget* calendar = test::findWidget(dialog, [](GtkWidget* w) { return GTK_IS_CALENDAR(w); });
    ASSERT_NE(calendar, nullptr);
    const CivilDate picked = today.plusDays(-20);
    gtk_calendar_select_day(GTK_CALENDAR(calendar), 1);
    gtk_calendar_select_month(GTK_CALENDAR(calendar), static_cast<guint>(picked.month - 1),
                              static_cast<guint>(picked.year));
    gtk_calendar_select_day(GTK_CALENDAR(calendar), static_cast<guint>(picked.day));
    GtkWidget* confirm = test::findButton(dialog, "Confirm");
    ASSERT_NE(confirm, nullptr);
    gtk_button_clicked(GTK_BUTTON(confirm));

    const std::string header = journalDayLabel(picked, today);
    ASSERT_TRUE(showsSoon("Day 20 back,")) << allTexts();
    GtkWidget* scroller = test::findWidget(page(), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    ASSERT_NE(scroller, nullptr);
    GtkWidget* label = nullptr;
    int y = -1;
    ASSERT_TRUE(test::spinUntil([&] {
        label = test::findWidget(page(), [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == header;
        });
        int x = 0;
        return label && gtk_widget_translate_coordinates(label, scroller, 0, 0, &x, &y) && y >= 0 && y < 60;
    })) << "the picked day's header stands at " << y;
}
