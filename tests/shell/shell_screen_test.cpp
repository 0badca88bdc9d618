// The shell in a real window under the test display, through the main window's root: the drawer
// with the plan categories and its navigation, Escape closing the drawer and then guarding the
// exit, the tour's language chips, "Import Samples" landing on My Day with the sample
// categories, the view-only tour, and the page background's fallback.
#include <gtest/gtest.h>

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/date_locale_names.hpp"
#include "app/logical_day.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "shell/app_drawer.hpp"
#include "shell/page_background.hpp"
#include "app/theme/app_theme.hpp"
#include "app/user_state_notifier.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;

namespace {

void collectShownShellTexts(GtkWidget* w, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next) collectShownShellTexts(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

// The mapped button with this accessible name, or null.
GtkWidget* findShownShellButton(GtkWidget* w, const std::string& name) {
    if (GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w)) {
        AtkObject* acc = gtk_widget_get_accessible(w);
        const char* accName = acc ? atk_object_get_name(acc) : nullptr;
        const char* label = gtk_button_get_label(GTK_BUTTON(w));
        if ((accName && name == accName) || (label && name == label)) return w;
    }
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findShownShellButton(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

class ShellScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        dir = test::freshDir("shell");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        AppLocalizations::setCurrent(Language::en);
    }
    void storeFlag(const char* key, bool v) {
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool(key, v)));
    }
    void open(const std::string& route) {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start(route);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get())});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<ShellScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        if (window) collectShownShellTexts(root, out);
        return out;
    }
    bool shows(const std::string& text) {
        auto t = texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool showsSoon(const std::string& text) { return test::spinUntil([&] { return shows(text); }, std::chrono::seconds(10)); }
    std::string allTexts() {
        std::string s;
        for (auto& t : texts()) s += "[" + t + "] ";
        return s;
    }
    GtkWidget* button(const std::string& name) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return window && (found = findShownShellButton(root, name)); }, std::chrono::seconds(10));
        return found;
    }
    void press(const std::string& name) {
        GtkWidget* b = button(name);
        ASSERT_NE(b, nullptr) << "no button " << name << "; shown: " << allTexts();
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    // Escape as the keyboard sends it: to the window, from the focused control upwards.
    void escape() {
        ASSERT_NE(window, nullptr);
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = GDK_KEY_Escape;
        GdkDisplay* display = gdk_window_get_display(ev->key.window);
        gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
        EventLoop::instance().runUntilIdle();
    }
    void focus(const std::string& name) {
        GtkWidget* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        gtk_widget_grab_focus(b);
    }
    SettingsModel settings() { return container->read(settingsProvider); }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

// The drawer button opens the drawer with the live plan categories; an entry closes it and
// navigates with the flag its page reads; a category added meanwhile shows up.
TEST_F(ShellScreenTest, DrawerShowsCategoriesAndNavigates) {
    storeFlag("intro_done", true);
    PlanCatg errands;
    errands.uuid = Uuid::generate();
    errands.name = "Errands";
    runUntilComplete(db->planCategoryDao().insertCategory(errands));
    open("/");
    EXPECT_TRUE(showsSoon("My Day")) << allTexts();
    EXPECT_EQ(findShownShellButton(root, "Errands"), nullptr);
    press("Open navigation menu");
    EXPECT_NE(button("Errands"), nullptr) << allTexts();
    EXPECT_TRUE(shows("Welcome back"));
    PlanCatg later;
    later.uuid = Uuid::generate();
    later.name = "Garden";
    later.seq = 2;
    runUntilComplete(db->planCategoryDao().insertCategory(later));
    EXPECT_NE(button("Garden"), nullptr) << allTexts();
    press("My Task");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/my-task"; }));
    EXPECT_TRUE(container->read(dateIsUnspecifiedProvider));
    EXPECT_TRUE(showsSoon("My Task")) << allTexts();
    EXPECT_FALSE(shows("Errands")) << "the new page's drawer is closed";
}

// The header follows the account: the person icon while signed out (or without a name), the
// name's initial while signed in; its tap closes the drawer and pushes the account page. The
// marked entry follows the location.
TEST_F(ShellScreenTest, DrawerHeaderFollowsTheAccount) {
    storeFlag("intro_done", true);
    open("/");
    int closed = 0;
    AppDrawer drawer(*container, *router, [&] { ++closed; });
    EXPECT_FALSE(drawer.avatarInitialShown());
    container->notifier(userStateProvider).markLoggedIn("émile", "e@example.org");
    EXPECT_EQ(drawer.avatarInitialShown(), "É");
    container->notifier(userStateProvider).markLoggedIn("", "e@example.org");
    EXPECT_FALSE(drawer.avatarInitialShown());
    container->notifier(userStateProvider).markLoggedOut();
    EXPECT_FALSE(drawer.avatarInitialShown());
    EXPECT_EQ(drawer.selectedLabel(), "My Day");
    router->go("/clippings/category/abc");
    EXPECT_EQ(drawer.selectedLabel(), "Clippings");
    router->go("/");
    GtkWidget* holder = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(drawer.widget().gobj()));
    gtk_widget_show(holder);
    GtkWidget* header = findShownShellButton(holder, "Kestrova — Welcome back");
    ASSERT_NE(header, nullptr);
    // The button hides the avatar from screen readers; the header itself says who is signed in.
    EXPECT_EQ(test::accessibleDescriptionOf(header), "Signed out");
    container->notifier(userStateProvider).markLoggedIn("émile", "e@example.org");
    EXPECT_EQ(test::accessibleDescriptionOf(header), "émile");
    gtk_button_clicked(GTK_BUTTON(header));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(router->current().path, "/me");
    EXPECT_EQ(router->depth(), 2u);
    gtk_container_remove(GTK_CONTAINER(holder), GTK_WIDGET(drawer.widget().gobj()));
    gtk_widget_destroy(holder);
}

// Escape with the drawer open only closes it; then the first Escape shows the hint and a second
// within two seconds closes the window. Two seconds and a half later instead, the hint again.
TEST_F(ShellScreenTest, EscapeClosesTheDrawerThenGuardsTheExit) {
    storeFlag("intro_done", true);
    open("/");
    press("Open navigation menu");
    ASSERT_NE(button("Settings"), nullptr);
    escape();
    EXPECT_TRUE(test::spinUntil([&] { return findShownShellButton(root, "Settings") == nullptr; })) << allTexts();
    EXPECT_FALSE(shows("Press back again to exit"));
    {
        test::FakeClockScope clock;
        focus("Open navigation menu");
        escape();
        EXPECT_TRUE(showsSoon("Press back again to exit")) << allTexts();
        clock.clock().advance(std::chrono::milliseconds(2500));
        EventLoop::instance().runUntilIdle();
        escape();
        EXPECT_NE(window, nullptr) << "2.5 s apart must not close the window";
        EXPECT_TRUE(showsSoon("Press back again to exit")) << allTexts();
        clock.clock().advance(std::chrono::milliseconds(1500));
        escape();
    }
    EXPECT_TRUE(test::spinUntil([&] { return window == nullptr; }, std::chrono::seconds(5))) << "the second Escape did not close the window";
}

// The chips switch every text of the tour at once, the pages not shown included, and tapping
// the chosen chip again goes back to following the system.
TEST_F(ShellScreenTest, TourChipsSwitchEveryTextAtOnce) {
    open("/intro");
    EXPECT_TRUE(showsSoon("Plans Generate Tasks")) << allTexts();
    EXPECT_EQ(findShownShellButton(root, "日本語"), nullptr) << "collapsed: only two chips";
    press("More languages");
    press("日本語");
    EXPECT_TRUE(showsSoon("プランがタスクを生み出す")) << allTexts();
    EXPECT_EQ(settings().locale, "ja");
    EXPECT_TRUE(shows("次へ"));
    press("スキップ");
    EXPECT_TRUE(showsSoon("サンプルデータをインポートしますか？")) << allTexts();
    press("戻る");
    press("戻る");
    press("戻る");
    press("戻る");
    EXPECT_TRUE(showsSoon("プランがタスクを生み出す")) << allTexts();
    press("日本語");
    EXPECT_TRUE(showsSoon("Plans Generate Tasks")) << allTexts();
    EXPECT_EQ(settings().locale, "");
}

// "Import Samples" finishes the tour at once and lands on My Day; the sample categories arrive
// in the drawer when the import commits.
TEST_F(ShellScreenTest, ImportSamplesLandsOnMyDayWithTheSampleCategories) {
    open("/intro");
    press("Skip");
    // Two clicks before the tour has gone: one import.
    GtkWidget* import = button("Import Samples");
    ASSERT_NE(import, nullptr);
    gtk_button_clicked(GTK_BUTTON(import));
    gtk_button_clicked(GTK_BUTTON(import));
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/"; })) << router->current().path;
    EXPECT_TRUE(IntroState::instance().introDone());
    EXPECT_EQ(store->getBool("intro_done"), true);
    press("Open navigation menu");
    for (const char* name : {"Health", "Study", "Home"}) EXPECT_NE(button(name), nullptr) << name << ": " << allTexts();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(500));  // a second import would land by now
    EXPECT_EQ(runUntilComplete(db->planCategoryDao().getCategories()).size(), 3u);
}

// "Start Blank" finishes the tour without data; the view-only tour's buttons only close it.
TEST_F(ShellScreenTest, StartBlankAndTheViewOnlyTour) {
    open("/intro");
    press("Skip");
    press("Start Blank");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/"; }));
    router->push("/intro/view");
    EXPECT_TRUE(showsSoon("Plans Generate Tasks")) << allTexts();
    press("Skip");
    press("Import Samples");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/" && router->depth() == 1; }));
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(runUntilComplete(db->planCategoryDao().getCategories()).empty());
}

// A background that does not load leaves the plain surface; the bundled default shows; a dark
// theme without a dark image shows the light one.
TEST_F(ShellScreenTest, PageBackgroundFallsBackToTheSurface) {
    storeFlag("intro_done", true);
    open("/");
    auto update = [&](SettingsModel s) {
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container->notifier(settingsProvider).update(std::move(s))));
    };
    PageBackground background(*container);
    SettingsModel s = settings();
    s.backgroundImage = "assets/images/no-such-image.jpg";
    s.backgroundImageDark = std::nullopt;
    update(s);
    EXPECT_FALSE(background.shownImage());
    s.backgroundImage = "assets/images/sorvane-day-beach-unsplash.jpg";
    s.themeMode = ThemeMode::dark;
    update(s);
    ASSERT_TRUE(background.shownImage());
    EXPECT_EQ(background.shownImage()->filename(), "sorvane-day-beach-unsplash.jpg");
    s.backgroundImageDark = (dir / "broken.png").string();
    std::ofstream(dir / "broken.png") << "not an image";
    update(s);
    EXPECT_FALSE(background.shownImage());
}


// My Day with a background image shows the image: the lists laid over it do not paint the
// surface colour over the whole page. Sampled along a line through the middle of the body.
TEST_F(ShellScreenTest, MyDayShowsTheBackgroundImageThroughItsList) {
    storeFlag("intro_done", true);
    open("/");
    SettingsModel s = settings();
    s.themeMode = ThemeMode::light;
    s.backgroundImage = "assets/images/sorvane-day-beach-unsplash.jpg";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container->notifier(settingsProvider).update(s)));
    ASSERT_TRUE(showsSoon("My Day")) << allTexts();
    int draws = 0;
    const gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) -> gboolean {
        ++*static_cast<int*>(d);
        return FALSE;
    }), &draws);
    gtk_widget_queue_draw(window);
    ASSERT_TRUE(test::spinUntil([&] { return draws > 0; }, std::chrono::seconds(5)));
    g_signal_handler_disconnect(window, handler);
    const gint64 painted = g_get_monotonic_time() + 200 * 1000;
    test::spinUntil([&] { return g_get_monotonic_time() >= painted; });
    gdk_display_sync(gdk_display_get_default());
    GdkWindow* gw = gtk_widget_get_window(window);
    const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, w, h);
    ASSERT_NE(shot, nullptr);
    const Color surface = currentColorScheme().surface;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    int samples = 0, offSurface = 0;
    for (int x = w / 20; x < w; x += w / 20) {
        const guchar* p = px + (h * 6 / 10) * stride + x * channels;
        ++samples;
        if (std::abs(p[0] - surface.red8()) + std::abs(p[1] - surface.green8()) + std::abs(p[2] - surface.blue8()) > 24)
            ++offSurface;
    }
    g_object_unref(shot);
    EXPECT_GT(offSurface, samples / 2) << offSurface << " of " << samples << " samples differ from the surface colour";
}

}  // namespace

// My Day lists the shown day's tasks under its date line; My Task, reached through the drawer,
// lists the undated ones under "Unscheduled Tasks".
TEST_F(ShellScreenTest, MyDayAndMyTaskShowTheirLists) {
    storeFlag("intro_done", true);
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setString("settings_locale", "en")));
    const CivilDate today = logicalNow(SettingsRepository(store).load()).date;
    runUntilComplete(db->taskDao().insertTask(TaskModel::create(wallDate(today), {.content = "Dated chore"})));
    runUntilComplete(db->taskDao().insertTask(TaskModel::create(std::nullopt, {.content = "Someday chore"})));
    open("/");
    EXPECT_TRUE(showsSoon("Dated chore")) << allTexts();
    const DateLocaleNames names = dateLocaleNamesFor("en");
    const std::string dateLine = names.fullWeekdays[static_cast<std::size_t>(today.weekday() - 1)] + ", " +
                                 names.fullMonths[static_cast<std::size_t>(today.month - 1)] + " " +
                                 std::to_string(today.day);
    EXPECT_TRUE(shows(dateLine)) << allTexts();
    EXPECT_TRUE(shows("1 Task")) << allTexts();
    EXPECT_FALSE(shows("Someday chore"));
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        SettingsModel s = settings();
        s.themeMode = mode;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container->notifier(settingsProvider).update(s)));
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("my-day-") + (mode == ThemeMode::dark ? "dark" : "light"));
    }
    press("Open navigation menu");
    press("My Task");
    EXPECT_TRUE(showsSoon("Someday chore")) << allTexts();
    EXPECT_TRUE(shows("Unscheduled Tasks"));
    EXPECT_FALSE(shows("Dated chore"));
    EXPECT_FALSE(shows(dateLine));
}
