// The main window's root in a real window under the test display: the first page of a fresh and
// of a finished profile, the desktop's language, missing records, the language switch in place,
// the message bar and the start-up jobs after the first frame.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <vector>
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/settings/package_licenses.hpp"
#include "app/startup_jobs.hpp"
#include "app/widgets/accessible.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "platform/embedder/view.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

void collectRootTexts(GtkWidget* w, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w) && gtk_widget_get_child_visible(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    // A record page shows its record's text in its fields.
    if (GTK_IS_TEXT_VIEW(w) && gtk_widget_get_visible(w)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter begin, end;
        gtk_text_buffer_get_bounds(buffer, &begin, &end);
        gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
        out.emplace_back(text ? text : "");
        g_free(text);
    }
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next) collectRootTexts(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

GtkWidget* findWidgetByName(GtkWidget* w, const std::string& name) {
    if (name == gtk_widget_get_name(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findWidgetByName(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

GtkWidget* findButtonNamed(GtkWidget* w, const std::string& name) {
    if (GTK_IS_BUTTON(w)) {
        AtkObject* acc = gtk_widget_get_accessible(w);
        if (acc && atk_object_get_name(acc) && name == atk_object_get_name(acc)) return w;
    }
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        GtkWidget* found = nullptr;
        for (GList* c = children; c && !found; c = c->next) found = findButtonNamed(GTK_WIDGET(c->data), name);
        g_list_free(children);
        return found;
    }
    return nullptr;
}

GtkWidget* findWidgetWithClass(GtkWidget* w, const char* styleClass) {
    if (gtk_style_context_has_class(gtk_widget_get_style_context(w), styleClass)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findWidgetWithClass(GTK_WIDGET(c->data), styleClass);
    g_list_free(children);
    return found;
}

int noEntryPoint(AppHost*, int, const char* const*) { return 0; }

class AppRootScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        dir = test::freshDir("root");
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
        runUntilComplete(loadIntroState(intro, store));
        router = buildRouter(intro);
        router->start(route);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal)});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        collectRootTexts(root, out);
        return out;
    }
    bool shows(const std::string& text) {
        auto t = texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool showsSoon(const std::string& text) {
        return test::spinUntil([&] { return shows(text); }, std::chrono::seconds(10));
    }
    std::string allTexts() {
        std::string s;
        for (auto& t : texts()) s += "[" + t + "] ";
        return s;
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    IntroState intro;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

// A fresh profile must land on the tour whatever it asked for; a finished one on My Day.
TEST_F(AppRootScreenTest, FirstPageDependsOnTheIntroFlag) {
    open("/");
    EXPECT_TRUE(shows("Welcome")) << allTexts();
    EXPECT_EQ(router->current().location, "/intro");
    runUntilComplete(intro.finishIntro());
    EXPECT_TRUE(showsSoon("My Day")) << allTexts();
}

TEST_F(AppRootScreenTest, FinishedIntroOpensMyDay) {
    storeFlag("intro_done", true);
    open("/");
    EXPECT_TRUE(shows("My Day")) << allTexts();
    EXPECT_FALSE(shows("Welcome"));
}

// With no language chosen the desktop's Chinese must reach the page, and choosing English must
// re-render the open page in place, keeping the navigation stack.
TEST_F(AppRootScreenTest, DesktopChineseAndALanguageSwitchInPlace) {
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    storeFlag("intro_done", true);
    open("/");
    router->push("/settings");
    EXPECT_TRUE(shows("设置")) << allTexts();
    ASSERT_NE(findButtonNamed(root, "返回"), nullptr);
    // The settings route has its own page now; it must be kept, not rebuilt, across the switch.
    GtkWidget* pageBefore = findWidgetByName(root, "settings-page");
    ASSERT_NE(pageBefore, nullptr);
    SettingsModel next = container->read(settingsProvider);
    next.locale = "en";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container->notifier(settingsProvider).update(next)));
    EXPECT_TRUE(showsSoon("Settings")) << allTexts();
    EXPECT_EQ(router->depth(), 2u);
    EXPECT_EQ(findWidgetByName(root, "settings-page"), pageBefore);  // rendered again, not rebuilt
    GtkWidget* back = findButtonNamed(root, "Back");
    ASSERT_NE(back, nullptr);
    gtk_button_clicked(GTK_BUTTON(back));
    EXPECT_TRUE(showsSoon("My Day")) << allTexts();
    ::setenv("LANG", "C.UTF-8", 1);
}

// A bad id is missing at once; an unknown one shows the loading state before "Task Not Found",
// never the missing page first.
TEST_F(AppRootScreenTest, MissingTasksShowTaskNotFound) {
    storeFlag("intro_done", true);
    open("/task/garbage/edit");
    EXPECT_TRUE(shows("Task Not Found")) << allTexts();
    EXPECT_TRUE(shows("Task not found"));
    // Another transaction holds the connection, so the read has to wait.
    Completer<void> release;
    Job holder = start(db->transaction([&](Tx&) -> Task<void> { co_await release.future(); }));
    router->go("/task/" + Uuid::generate().toBase64Url() + "/edit");
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(shows("Loading…")) << allTexts();
    EXPECT_FALSE(shows("Task Not Found"));
    release.complete();
    EXPECT_TRUE(showsSoon("Task Not Found")) << allTexts();

    TaskCreation values;
    values.content = "Water the plants";
    const Uuid id = runUntilComplete(db->taskDao().insertTask(TaskModel::create(std::nullopt, values)));
    router->go("/task/" + id.toBase64Url() + "/edit");
    EXPECT_TRUE(showsSoon("Edit Task")) << allTexts();
    auto t = texts();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& s) { return s.find("Water the plants") != std::string::npos; }))
        << allTexts();
}

// A page standing in for a route's screen: counts what the root asks of it.
struct CountingPage : RoutePage {
    explicit CountingPage(std::string text, int* made, int* resumedCount, bool keepBack)
        : body(text), text(std::move(text)), resumedCount(resumedCount), keepBack(keepBack) {
        ++*made;
    }
    Gtk::Widget& widget() override { return body; }
    std::string title() const override { return text + " title"; }
    bool handleBack() override {
        ++backs;
        return keepBack;
    }
    void resumed() override { ++*resumedCount; }
    Gtk::Label body;
    std::string text;
    int* resumedCount;
    bool keepBack;
    int backs = 0;
};

// A registered page replaces the placeholder, keeps its state while another page is pushed over
// it, is asked before the root pops it, and is made again on a new visit.
TEST_F(AppRootScreenTest, RegisteredPagesLiveWhileTheyAreOnTheStack) {
    int settingsMade = 0, licenseMade = 0, resumed = 0;
    bool settingsKeepsBack = false;
    CountingPage* settingsPage = nullptr;
    registerRoutePage("settings", [&](const RoutePageContext&) {
        auto page = std::make_unique<CountingPage>("Settings body", &settingsMade, &resumed, settingsKeepsBack);
        settingsPage = page.get();
        return page;
    });
    registerRoutePage("license", [&](const RoutePageContext&) {
        return std::make_unique<CountingPage>("License body", &licenseMade, &resumed, false);
    });
    storeFlag("intro_done", true);
    open("/");
    router->push("/settings");
    EXPECT_TRUE(showsSoon("Settings body")) << allTexts();
    EXPECT_TRUE(shows("Settings body title"));
    router->push("/settings/license");
    EXPECT_TRUE(showsSoon("License body")) << allTexts();
    EXPECT_FALSE(shows("Settings body"));
    GtkWidget* back = findButtonNamed(root, "Back");
    ASSERT_NE(back, nullptr);
    // Escape with nothing focused reaches the window only; it must still go back.
    gtk_window_set_focus(GTK_WINDOW(window), nullptr);
    GdkEvent* escape = gdk_event_new(GDK_KEY_PRESS);
    escape->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    escape->key.keyval = GDK_KEY_Escape;
    escape->key.send_event = TRUE;
    gdk_event_set_device(escape, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(window, escape);
    gdk_event_free(escape);
    EXPECT_TRUE(showsSoon("Settings body")) << allTexts();
    EXPECT_EQ(settingsMade, 1);
    EXPECT_EQ(resumed, 1);
    // The page refuses the pop: the root stays.
    settingsPage->keepBack = true;
    gtk_button_clicked(GTK_BUTTON(back));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(settingsPage->backs, 1);
    EXPECT_EQ(router->current().location, "/settings");
    settingsPage->keepBack = false;
    gtk_button_clicked(GTK_BUTTON(back));
    EXPECT_TRUE(showsSoon("My Day")) << allTexts();
    router->push("/settings");
    EXPECT_TRUE(showsSoon("Settings body")) << allTexts();
    EXPECT_EQ(settingsMade, 2);
    EXPECT_EQ(licenseMade, 1);
    unregisterRoutePage("settings");
    unregisterRoutePage("license");
}

// A page with controls of its own for the focus rules: its design names `named` as the one that
// takes the focus; `later` comes after the page opened, as a form read from the database does.
struct FocusingPage : RoutePage {
    explicit FocusingPage(bool namesOne) : focusOn(namesOne ? &named : nullptr) {
        for (auto* b : {&first, &named}) {
            box.pack_start(*b, Gtk::PACK_SHRINK);
            b->set_can_focus(true);
        }
        first.set_label("First control");
        named.set_label("Named field");
        later.set_label("Loaded field");
        box.show_all();
    }
    Gtk::Widget& widget() override { return box; }
    std::string title() const override { return "Focusing"; }
    Gtk::Widget* firstFocus() override { return focusOn; }
    void load() {
        box.pack_start(later, Gtk::PACK_SHRINK);
        later.show();
        focusOn = &later;
        contentShown();
    }
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Button first, named, later;
    Gtk::Widget* focusOn;
};

std::string focusLabel(GtkWidget* window) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return focus && GTK_IS_BUTTON(focus) && gtk_button_get_label(GTK_BUTTON(focus)) ? gtk_button_get_label(GTK_BUTTON(focus))
                                                                                    : "(no labelled button)";
}

// Catches a page that opens with nothing focused, one shown again that does not get back the
// control that had the focus, a focused control that goes without the focus moving to the
// page's first one, and a form loaded later that does not take it.
TEST_F(AppRootScreenTest, PagesGiveTheFocusToTheirFirstControlAndGetItBack) {
    FocusingPage* settingsPage = nullptr;
    FocusingPage* licensePage = nullptr;
    registerRoutePage("settings", [&](const RoutePageContext&) {
        auto page = std::make_unique<FocusingPage>(true);
        settingsPage = page.get();
        return page;
    });
    registerRoutePage("license", [&](const RoutePageContext&) {
        auto page = std::make_unique<FocusingPage>(false);
        licensePage = page.get();
        return page;
    });
    storeFlag("intro_done", true);
    open("/");
    router->push("/settings");
    ASSERT_TRUE(showsSoon("Named field")) << allTexts();
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(focusLabel(window), "Named field") << "the field the page names";
    gtk_widget_grab_focus(GTK_WIDGET(settingsPage->first.gobj()));
    router->push("/settings/license");
    ASSERT_TRUE(test::spinUntil([&] { return licensePage != nullptr; })) << allTexts();
    EventLoop::instance().runUntilIdle();
    // The app bar's Back comes first in the page's Tab order.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), findButtonNamed(root, "Back"));
    router->pop();
    licensePage = nullptr;  // gone with its location
    ASSERT_TRUE(test::spinUntil([&] { return focusLabel(window) == "First control"; })) << focusLabel(window);
    // The focused control goes: the page's first control takes the focus on the next turn.
    settingsPage->focusOn = nullptr;
    settingsPage->first.hide();
    ASSERT_TRUE(test::spinUntil([&] { return gtk_window_get_focus(GTK_WINDOW(window)) != nullptr; }));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), findButtonNamed(root, "Back"));
    // A form that arrives later takes the focus when the page had none of its own controls.
    router->push("/settings/license");
    ASSERT_TRUE(test::spinUntil([&] { return licensePage != nullptr; }));
    EventLoop::instance().runUntilIdle();
    gtk_window_set_focus(GTK_WINDOW(window), nullptr);
    licensePage->load();
    EXPECT_EQ(focusLabel(window), "Loaded field");
    unregisterRoutePage("settings");
    unregisterRoutePage("license");
}

// A licence's detail view is titled with its package's name in the app bar; back on the list
// the bar reads the list's title again.
TEST_F(AppRootScreenTest, LicenceDetailIsTitledWithThePackageName) {
    const auto listed = listedPackages(packageLicenses());
    ASSERT_FALSE(listed.empty());
    const std::string name = listed.front()->name;
    storeFlag("intro_done", true);
    open("/");
    router->push("/settings/license");
    auto barTexts = [&] {
        std::function<GtkWidget*(GtkWidget*)> bar = [&](GtkWidget* w) -> GtkWidget* {
            AtkObject* acc = gtk_widget_get_accessible(w);
            if (acc && atk_object_get_name(acc) && std::string(atk_object_get_name(acc)) == "App bar") return w;
            if (!GTK_IS_CONTAINER(w)) return nullptr;
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            GtkWidget* found = nullptr;
            for (GList* c = children; c && !found; c = c->next) found = bar(GTK_WIDGET(c->data));
            g_list_free(children);
            return found;
        };
        std::vector<std::string> out;
        if (GtkWidget* b = bar(root)) collectRootTexts(b, out);
        return out;
    };
    auto barShows = [&](const std::string& text) {
        const auto texts = barTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    ASSERT_TRUE(test::spinUntil([&] { return barShows("Open Source Licenses"); }, std::chrono::seconds(10)));
    GtkWidget* entry = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (entry = findButtonNamed(root, name)) != nullptr; }, std::chrono::seconds(10)));
    gtk_button_clicked(GTK_BUTTON(entry));
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(barShows(name));
    EXPECT_FALSE(barShows("Open Source Licenses"));
    GtkWidget* back = findButtonNamed(root, "Back");
    ASSERT_NE(back, nullptr);
    gtk_button_clicked(GTK_BUTTON(back));
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(barShows("Open Source Licenses"));
    EXPECT_EQ(router->current().location, "/settings/license");
}

// Messages reach the mounted root's bar; with no root mounted they are dropped.
TEST_F(AppRootScreenTest, MessageBarShowsWhileARootIsMounted) {
    storeFlag("intro_done", true);
    open("/");
    EXPECT_TRUE(appMessengerKey.showMessage("Saved 3 tasks"));
    EXPECT_TRUE(showsSoon("Saved 3 tasks")) << allTexts();
    // The bar lay over the page's foot and hid My Day's add bar: it must sit clear of it, in a
    // row of its own below the page.
    GtkWidget* bar = findWidgetWithClass(root, "app-notification");
    ASSERT_NE(bar, nullptr);
    GtkWidget* revealer = gtk_widget_get_parent(bar);
    ASSERT_TRUE(GTK_IS_REVEALER(revealer));
    ASSERT_TRUE(test::spinUntil([&] { return gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)) == TRUE; },
                                std::chrono::seconds(5)));
    EventLoop::instance().runUntilIdle();
    GtkWidget* addBar = findButtonNamed(root, "Add a Task");
    ASSERT_NE(addBar, nullptr);
    auto boxInRoot = [&](GtkWidget* w) {
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, root, 0, 0, &x, &y);
        return GdkRectangle{x, y, a.width, a.height};
    };
    const GdkRectangle barBox = boxInRoot(bar);
    const GdkRectangle addBox = boxInRoot(addBar);
    EXPECT_GT(barBox.height, 0);
    EXPECT_FALSE(gdk_rectangle_intersect(&barBox, &addBox, nullptr))
        << "the message (y " << barBox.y << ", height " << barBox.height << ") covers the add bar (y " << addBox.y
        << ", height " << addBox.height << ")";
    EXPECT_GE(barBox.y, addBox.y + addBox.height) << "the message does not sit below the page";
    gtk_widget_destroy(window);
    window = nullptr;
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(appMessengerKey.showMessage("Nobody hears this"));
}

// The window's one Tab chain: a focusable engine view swallowed Tab (the focus went onto the view
// and stayed there); a tile focusable as a whole kept its done toggle out of reach; Shift+Tab
// must walk the same stops back.
TEST(FocusChainScreenTest, TabWalksTheHostedControlsBothWays) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    Gtk::Window window;
    View* view = View::create(std::make_shared<Project>(&noEntryPoint));
    gtk_container_add(GTK_CONTAINER(window.gobj()), view->widget());
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Entry first, last;
    Gtk::EventBox tile;
    // A control without children of its own: a button's own focus handling asks whether the
    // window is the active one, which a test window under a bare display never is.
    Gtk::Entry toggle;
    tile.add(toggle);
    letFocusIntoChildren(tile);
    box.pack_start(first, Gtk::PACK_SHRINK);
    box.pack_start(tile, Gtk::PACK_SHRINK);
    box.pack_start(last, Gtk::PACK_SHRINK);
    box.show_all();
    view->runApp(GTK_WIDGET(box.gobj()));
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(last.gobj())); }));

    EXPECT_FALSE(gtk_widget_get_can_focus(view->widget()));
    first.grab_focus();
    const auto tab = [&](GtkDirectionType d) {
        g_signal_emit_by_name(window.gobj(), "move-focus", d);
        return window.get_focus();
    };
    EXPECT_EQ(tab(GTK_DIR_TAB_FORWARD), &tile);
    EXPECT_EQ(tab(GTK_DIR_TAB_FORWARD), &toggle);
    EXPECT_EQ(tab(GTK_DIR_TAB_FORWARD), &last);
    EXPECT_EQ(tab(GTK_DIR_TAB_BACKWARD), &toggle);
    EXPECT_EQ(tab(GTK_DIR_TAB_BACKWARD), &tile);
    EXPECT_EQ(tab(GTK_DIR_TAB_BACKWARD), &first);
    view->runApp(nullptr);
}

// The jobs start once after the first frame, in the order they were registered, and the loop
// gets to what waits between two of them (all started in one turn, "between" came last).
TEST_F(AppRootScreenTest, StartupJobsRunAfterTheFirstFrameInOrder) {
    static std::vector<std::string> ran;
    ran.clear();
    StartupJobs::instance().add("first", [](ProviderContainer&) -> Task<void> {
        ran.push_back("first");
        EventLoop::instance().post([] { ran.push_back("between"); });
        co_return;
    });
    StartupJobs::instance().add("failing", [](ProviderContainer&) -> Task<void> {
        ran.push_back("failing");
        throw StateError("broken");
        co_return;
    });
    StartupJobs::instance().add("last", [](ProviderContainer& c) -> Task<void> {
        ran.push_back(c.read(appModeProvider) == AppMode::normal ? "last" : "wrong scope");
        co_return;
    });
    storeFlag("intro_done", true);
    open("/");
    EXPECT_TRUE(test::spinUntil([] { return ran.size() == 4; }, std::chrono::seconds(10)));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "between", "failing", "last"}));
    router->push("/settings");
    router->pop();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(ran.size(), 4u);
}

}  // namespace

namespace {

// The quick-add window speaks the language of the settings it was given at start-up.
TEST(QuickAddRootScreenTest, FollowsTheSettingsLanguage) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    for (const auto& [locale, title] : std::vector<std::pair<std::string, std::string>>{{"ja", "クイック追加"}, {"en", "Quick Add"}}) {
        SettingsModel settings;
        settings.locale = locale;
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* root = createQuickAddRoot(settings, QuickAddHooks{}, [] {});
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        std::vector<std::string> seen;
        collectRootTexts(root, seen);
        EXPECT_NE(std::find(seen.begin(), seen.end(), title), seen.end()) << locale;
        gtk_widget_destroy(window);
    }
    AppLocalizations::setCurrent(Language::en);
}

}  // namespace
