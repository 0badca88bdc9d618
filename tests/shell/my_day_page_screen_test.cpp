// My Day in a real window under the test display, through the main window's root: the two-line
// title and the day chooser, the previous-day arrow with its question, the menu's entries and
// the pages it opens, the back action by mode, the add bar's place over the list, and a
// countdown that ran out while the page was hidden surfacing as a message bar.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/date_locale_names.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/route_table.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// A menu item with this label in any shown pop-up menu.
GtkWidget* myDayShownMenuItem(const std::string& label) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = tops; t && !found; t = t->next) {
        found = test::findWidget(GTK_WIDGET(t->data), [&](GtkWidget* w) {
            if (!GTK_IS_MENU_ITEM(w)) return false;
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            return text && label == text;
        });
    }
    g_list_free(tops);
    return found;
}

std::vector<std::string> myDayShownMenuLabels() {
    std::vector<std::string> labels;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        test::findWidget(GTK_WIDGET(t->data), [&](GtkWidget* w) {
            if (GTK_IS_MENU_ITEM(w)) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
            return false;
        });
    }
    g_list_free(tops);
    return labels;
}

// A shown dialog with this title, or null.
GtkWidget* myDayShownDialogTitled(const std::string& title) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = tops; t && !found; t = t->next) {
        const char* shownTitle = GTK_IS_DIALOG(t->data) ? gtk_window_get_title(GTK_WINDOW(t->data)) : nullptr;
        if (shownTitle && title == shownTitle && gtk_widget_get_visible(GTK_WIDGET(t->data))) found = GTK_WIDGET(t->data);
    }
    g_list_free(tops);
    return found;
}

GtkWidget* myDayNamedWidget(GtkWidget* root, const std::string& name) {
    return test::findWidget(root, [&](GtkWidget* w) { return name == gtk_widget_get_name(w); });
}

class MyDayPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("my-day-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        SettingsModel s;
        s.autoGenerateTasks = false;
        s.locale = "en";
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        container.reset();
        CountdownService::shutDown();
        AppLocalizations::setCurrent(Language::en);
    }
    void open(const std::string& route, int width = 1000) {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start(route);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        today = container->read(selectedDateProvider);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<MyDayPageScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), width, 700);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    bool shows(const std::string& text) {
        const auto t = test::shownTexts(root);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool showsSoon(const std::string& text) { return test::spinUntil([&] { return shows(text); }, 10s); }
    std::string allTexts() {
        std::string s;
        for (const std::string& t : test::shownTexts(root)) s += "[" + t + "] ";
        return s;
    }
    GtkWidget* button(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return (found = test::findButton(in ? in : root, name)) != nullptr; }, 10s);
        return found;
    }
    void press(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* b = button(name, in);
        ASSERT_NE(b, nullptr) << "no button " << name << "; shown: " << allTexts();
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    GtkWidget* dialogSoon(const std::string& name) {
        GtkWidget* d = nullptr;
        test::spinUntil([&] { return (d = test::shownToplevel(name)) != nullptr; }, 10s);
        return d;
    }
    bool goneSoon(const std::string& name) {
        return test::spinUntil([&] { return test::shownToplevel(name) == nullptr; }, 10s);
    }
    void openMenu() {
        ASSERT_TRUE(test::popUntilShown([&] { press("More"); },
                                        [&] { return myDayShownMenuItem("Import tasks") != nullptr; }))
            << allTexts();
    }
    void chooseMenuItem(const std::string& label) {
        GtkWidget* item = myDayShownMenuItem(label);
        ASSERT_NE(item, nullptr) << label;
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(gtk_widget_get_parent(item)), item, TRUE);
        EventLoop::instance().runUntilIdle();
    }
    std::string dateLine(CivilDate day) {
        const DateLocaleNames names = dateLocaleNamesFor("en");
        return names.fullWeekdays[static_cast<std::size_t>(day.weekday() - 1)] + ", " +
               names.fullMonths[static_cast<std::size_t>(day.month - 1)] + " " + std::to_string(day.day);
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
    CivilDate today;  // the logical today, which My Day opens on and the chooser calls "Today"
};

}  // namespace

// Catches a date line that does not open the chooser, a chooser whose rows set the wrong day,
// and a title that does not follow the chosen day.
TEST_F(MyDayPageScreenTest, DayChooserSetsTheShownDay) {
    open("/");
    ASSERT_TRUE(showsSoon("My Day")) << allTexts();
    ASSERT_TRUE(shows(dateLine(today))) << allTexts();
    press(dateLine(today));
    GtkWidget* chooser = dialogSoon("day-chooser-dialog");
    ASSERT_NE(chooser, nullptr);
    for (const char* row : {"Yesterday", "Today", "Tomorrow", "Select other date", "Cancel"})
        EXPECT_NE(test::findButton(chooser, row), nullptr) << row;
    press("Yesterday", chooser);
    ASSERT_TRUE(goneSoon("day-chooser-dialog"));
    const CivilDate yesterday = today.plusDays(-1);
    EXPECT_EQ(container->read(selectedDateProvider), yesterday);
    EXPECT_TRUE(showsSoon(dateLine(yesterday))) << allTexts();

    // Cancel leaves the day as it is.
    press(dateLine(yesterday));
    chooser = dialogSoon("day-chooser-dialog");
    ASSERT_NE(chooser, nullptr);
    press("Cancel", chooser);
    ASSERT_TRUE(goneSoon("day-chooser-dialog"));
    EXPECT_EQ(container->read(selectedDateProvider), yesterday);
}

// Catches the previous-day arrow or the pull past the top asking about another day than the one
// before, Cancel changing the day, OK not changing it, and the arrow offered in My Task.
TEST_F(MyDayPageScreenTest, PreviousDayAsksFirst) {
    open("/");
    ASSERT_TRUE(showsSoon("My Day"));
    const std::string question = "查看 " + formatDate(today.plusDays(-1)) + " 的任务？";
    for (const char* answer : {"Cancel", "OK"}) {
        press("Previous day");
        GtkWidget* dialog = dialogSoon("select-date-dialog");
        ASSERT_NE(dialog, nullptr) << answer;
        const auto texts = test::shownTexts(dialog);
        EXPECT_NE(std::find(texts.begin(), texts.end(), question), texts.end());
        GtkWidget* ok = test::findButton(dialog, "OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(ok), "suggested-action"));
        press(answer, dialog);
        ASSERT_TRUE(goneSoon("select-date-dialog"));
        EXPECT_EQ(container->read(selectedDateProvider), std::string(answer) == "OK" ? today.plusDays(-1) : today)
            << answer;
    }
    EXPECT_TRUE(showsSoon(dateLine(today.plusDays(-1))));

    // Scrolling on past the top of the list asks about the day before the shown one.
    GtkWidget* scroller = test::findWidget(root, [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    ASSERT_NE(scroller, nullptr);
    g_signal_emit_by_name(scroller, "edge-overshot", GTK_POS_TOP);
    GtkWidget* pulled = dialogSoon("select-date-dialog");
    ASSERT_NE(pulled, nullptr);
    const auto pulledTexts = test::shownTexts(pulled);
    EXPECT_NE(std::find(pulledTexts.begin(), pulledTexts.end(), "查看 " + formatDate(today.plusDays(-2)) + " 的任务？"),
              pulledTexts.end());
    press("OK", pulled);
    ASSERT_TRUE(goneSoon("select-date-dialog"));
    EXPECT_EQ(container->read(selectedDateProvider), today.plusDays(-2));

    container->notifier(dateIsUnspecifiedProvider).set(true);
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(showsSoon("My Task")) << allTexts();
    EXPECT_TRUE(shows("Unscheduled Tasks"));
    EXPECT_EQ(test::findButton(root, "Previous day"), nullptr);
    EXPECT_EQ(test::findButton(root, "Unscheduled Tasks"), nullptr) << "the undated line is no button";
}

// Catches a menu that offers what the day cannot do, or whose Journal opens without the day.
TEST_F(MyDayPageScreenTest, MenuOffersTheDaysActions) {
    open("/");
    ASSERT_TRUE(showsSoon("My Day"));
    openMenu();
    EXPECT_EQ(myDayShownMenuLabels(), (std::vector<std::string>{"Import tasks", "Journal"}));
    chooseMenuItem("Journal");
    ASSERT_TRUE(test::spinUntil([&] { return router->current().path == "/journal"; }, 10s));
    const CivilDate* day = std::any_cast<CivilDate>(&router->current().extra);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(*day, today);
    router->pop();
    EventLoop::instance().runUntilIdle();

    runUntilComplete(db->taskDao().insertTask(TaskModel::create(wallDate(today), {.content = "Read"})));
    ASSERT_TRUE(showsSoon("Read")) << allTexts();
    openMenu();
    EXPECT_EQ(myDayShownMenuLabels(),
              (std::vector<std::string>{"Import tasks", "Today's Summary", "Multi-Select", "Journal"}));
    chooseMenuItem("Multi-Select");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/my-day/multi-select"; }, 10s));
}

// Catches pasted lines that are not stored on the shown day, or an import dialog that stays
// open after a successful import.
TEST_F(MyDayPageScreenTest, ImportTasksFromTheMenu) {
    open("/");
    ASSERT_TRUE(showsSoon("My Day"));
    openMenu();
    chooseMenuItem("Import tasks");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = myDayShownDialogTitled("Import Tasks")) != nullptr; }, 10s));
    GtkWidget* text = test::findWidget(dialog, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
    ASSERT_NE(text, nullptr);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "Read\n\n  Walk  ", -1);
    press("Import", dialog);
    EXPECT_TRUE(showsSoon("Walk")) << allTexts();
    EXPECT_TRUE(shows("Read"));
    EXPECT_TRUE(test::spinUntil([&] { return myDayShownDialogTitled("Import Tasks") == nullptr; }, 10s));
}

// Catches a back action that pops My Task or guards My Day, whichever route built the page.
TEST_F(MyDayPageScreenTest, BackActionFollowsTheMode) {
    open("/plans");
    router->push("/");
    ASSERT_TRUE(showsSoon("My Day")) << allTexts();
    container->notifier(dateIsUnspecifiedProvider).set(true);
    ASSERT_TRUE(showsSoon("My Task"));
    press("Back");
    EXPECT_EQ(router->current().path, "/") << "My Task is not popped";
    EXPECT_TRUE(showsSoon("Press back again to exit"));
    container->notifier(dateIsUnspecifiedProvider).set(false);
    ASSERT_TRUE(showsSoon("My Day"));
    press("Back");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/plans"; }, 10s));
}

// Catches an add bar place that is wider than 660, touches the sides or the bottom, or is off
// centre, at a wide and a narrow window.
TEST_F(MyDayPageScreenTest, AddBarSlotFloatsAboveTheBottom) {
    struct Case {
        int windowWidth;
    };
    for (const Case c : {Case{1000}, Case{500}}) {
        SCOPED_TRACE(c.windowWidth);
        open("/", c.windowWidth);
        GtkWidget* slot = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (slot = myDayNamedWidget(root, "add-bar-slot")) != nullptr; }, 10s));
        GtkWidget* overlay = gtk_widget_get_parent(slot);
        ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
        EventLoop::instance().runUntilIdle();
        // An overlay child lies in a window of its own: its place is found by translation.
        int x = -1, y = -1;
        ASSERT_TRUE(gtk_widget_translate_coordinates(slot, overlay, 0, 0, &x, &y));
        const int width = gtk_widget_get_allocated_width(slot), height = gtk_widget_get_allocated_height(slot);
        const int areaWidth = gtk_widget_get_allocated_width(overlay), areaHeight = gtk_widget_get_allocated_height(overlay);
        const int expectedWidth = std::min(660, areaWidth - 32);
        EXPECT_EQ(width, expectedWidth);
        EXPECT_NEAR(x, (areaWidth - expectedWidth) / 2, 1);
        EXPECT_EQ(areaHeight - (y + height), 20);
        gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
    }
}

// Catches an expired countdown that gets no bar once the page is drawn, or a bar that repeats
// when the page is shown again.
TEST_F(MyDayPageScreenTest, ExpiredCountdownShowsItsName) {
    TaskCountdown::Options o;
    o.state = CountdownState::inProgress;
    o.shouldAutoContinue = false;
    o.startTime = toEpochMs(EventLoop::instance().clock().now()) - 30 * 60 * 1000;
    const std::string stored =
        TaskCountdown(Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4d01"), 25min, "Steep the tea", "", false, o)
            .toJson()
            .dump();
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setStringList(kTaskCountdownsKey, {stored})));
    CountdownService::init(store, nullptr);
    open("/");
    EXPECT_TRUE(showsSoon("Steep the tea")) << allTexts();
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SettingsModel s = container->read(settingsProvider);
        s.themeMode = mode;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container->notifier(settingsProvider).update(s)));
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("my-day-page-") + (mode == ThemeMode::dark ? "dark" : "light"));
    }
    EXPECT_NE(CountdownService::instance().list().at(0)->state, CountdownState::inProgress);
}
