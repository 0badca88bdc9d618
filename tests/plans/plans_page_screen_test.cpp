// The plans page in the real root under the test display, over a database file: the grouped
// list with "Uncategorized" and its counts footer, the menu by the has-plans test, the title of
// a current category, the category editor with its disabled notice and its save, the plans'
// multi-select deleting with sub-plans, a move with Alt+Down, and a failed category list shown
// as its error. Screenshots in light and dark when KSV_THEME_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include <algorithm>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_providers.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// An open menu has a toplevel window of its own and is not found under the page's root, so all
// toplevels are searched. Only mapped items count, since a closed menu keeps its items. Null means
// that no open menu has this label.
GtkWidget* plansShownMenuItem(const std::string& label) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = tops; t && !found; t = t->next) {
        found = test::findWidget(GTK_WIDGET(t->data), [&](GtkWidget* w) {
            if (!GTK_IS_MENU_ITEM(w) || !gtk_widget_get_mapped(w)) return false;
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            // An item can have no text label, and comparing a std::string with a null pointer is
            // undefined, so null is ruled out first.
            return text && label == text;
        });
    }
    g_list_free(tops);
    return found;
}

// Collects from every open menu, not from a chosen one, so a menu opened earlier must be closed
// before another one's labels are compared.
std::vector<std::string> plansShownMenuLabels() {
    std::vector<std::string> labels;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        test::findWidget(GTK_WIDGET(t->data), [&](GtkWidget* w) {
            if (GTK_IS_MENU_ITEM(w) && gtk_widget_get_mapped(w))
                labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
            // Never reports a match, so the search walks through the whole tree and each mapped
            // item is collected on the way.
            return false;
        });
    }
    g_list_free(tops);
    return labels;
}

class PlansPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("plans-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        // Both settings are stored before the app starts: a fixed zone keeps the day the same on
        // each machine, and automatic task generation is off while the page is tested.
        SettingsModel s;
        s.timezone = "UTC";
        s.autoGenerateTasks = false;
        // The small coroutine turns the Future into a Task that can be run to its end. The Future
        // comes in as a parameter, so it is kept in the coroutine's own frame.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
        // Has to be written before loadIntroState reads the store into intro, which start() then
        // gives to the router.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(intro, store));
    }

    // Tests store their plans and categories first and then call this, so the page finds them on
    // its first load. Being mapped does not mean that the data has arrived, which is why the tests
    // go on with showsSoon().
    void start(std::vector<ProviderOverride> extra = {}) {
        router = buildRouter(intro);
        // The location is set before the root is created, so the plans page is the first one
        // built.
        router->start("/plans");
        std::vector<ProviderOverride> overrides{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)};
        // Added after the shared overrides. The one test that uses this replaces the category
        // provider, which is not among those above.
        for (auto& o : extra) overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 720);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root) != 0; }));
    }

    void TearDown() override {
        // The widgets go first, while the container, router and database they were built on still
        // exist. Running the loop afterwards lets work that is already queued finish before the
        // members are destroyed.
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        AppLocalizations::setCurrent(Language::en);
    }

    Uuid plan(const std::string& desc, std::optional<Uuid> category = std::nullopt,
              std::optional<Uuid> parent = std::nullopt) {
        PlanModel m;
        m.desc = desc;
        m.trigger = {DateRP{.every = TextList{"day"}}};
        // Each plan gets a higher place than the one before, with a gap: the first has 1024, the
        // second 2048. Sub-plans use up steps too, so a top-level plan made fifth has 5120.
        seq += 1024;
        return runUntilComplete(db->planDao().insert(createPlan(m, {.seq = seq, .parentId = parent, .category = category})));
    }
    Uuid category(const std::string& name) {
        PlanCatg k;
        k.name = name;
        return runUntilComplete(db->planCategoryDao().insertCategory(k));
    }
    // The plan must exist, as the result is dereferenced without a check. A deleted plan is still
    // found here with its deleted flag set, and the delete test relies on that.
    Plan stored(const Uuid& u) { return *runUntilComplete(db->planDao().getByUuid(u)); }

    bool shows(const std::string& text) {
        const auto texts = test::shownTexts(root);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool showsSoon(const std::string& text) { return test::spinUntil([&] { return shows(text); }, 10s); }
    // Used only in failure messages: it lists what the page showed at that moment, which explains
    // a text or button that never came.
    std::string joined() {
        std::string s;
        for (const auto& t : test::shownTexts(root)) s += "[" + t + "] ";
        return s;
    }
    // Waits for a button that is mapped as well as present, because a page can be built before it
    // is on screen.
    GtkWidget* buttonSoon(const std::string& name) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return (found = test::findButton(root, name)) != nullptr && gtk_widget_get_mapped(found); },
                        10s);
        return found;
    }
    void click(const std::string& name) {
        GtkWidget* b = buttonSoon(name);
        ASSERT_NE(b, nullptr) << "no button " << name << " in " << joined();
        gtk_button_clicked(GTK_BUTTON(b));
    }
    // The checks do not end the function, as gtest's ASSERT macros need one that returns void;
    // hence the early return of an empty list. waitFor must be an item of this menu, or the wait
    // runs out.
    std::vector<std::string> openMenu(const std::string& waitFor) {
        GtkWidget* more = buttonSoon("More");
        EXPECT_NE(more, nullptr) << joined();
        if (!more) return {};
        EXPECT_TRUE(test::popUntilShown([&] { gtk_button_clicked(GTK_BUTTON(more)); },
                                        [&] { return plansShownMenuItem(waitFor) != nullptr; }))
            << joined();
        return plansShownMenuLabels();
    }
    // The menu must already be open, since only mapped items are found. TRUE closes the menu along
    // with the activation, and running the loop lets the chosen action take effect before the test
    // goes on.
    void choose(const std::string& label) {
        GtkWidget* item = plansShownMenuItem(label);
        ASSERT_NE(item, nullptr) << label;
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(gtk_widget_get_parent(item)), item, TRUE);
        EventLoop::instance().runUntilIdle();
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    // The order of these members matters: they are destroyed from the last to the first, so the
    // container and the router go before the intro state, the database and the store they were
    // given.
    std::unique_ptr<AppDatabase> db;
    IntroState intro;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    test::FakeNotificationScope notifications;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
    std::int64_t seq = 0;
};

}  // namespace

TEST_F(PlansPageScreenTest, GroupedListMenuAndCategoryTitle) {
    const Uuid run = plan("Morning run");
    plan("Stretch", std::nullopt, run);
    plan("Cool down", std::nullopt, run);
    const Uuid home = category("Home");
    plan("Water plants", home);
    start();
    ASSERT_TRUE(showsSoon("1 Plan \u00b7 2 Sub Plans")) << joined();
    EXPECT_TRUE(shows("My Plans"));
    EXPECT_TRUE(shows("Uncategorized"));
    EXPECT_TRUE(shows("Home"));
    EXPECT_TRUE(shows("1 Plan")) << "the Home group's own footer";
    for (const bool dark : {false, true}) {
        applyAppTheme(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("plans-page-") + (dark ? "dark" : "light"));
    }
    applyAppTheme(ThemeMode::light, 0xFF2196F3);

    EXPECT_EQ(openMenu("Import plan"),
              (std::vector<std::string>{"Add Category", "Multi-Select", "Import plan", "Export plan"}));
    // Closes the menu without choosing anything, so its items are no longer mapped when the page
    // changes.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(gtk_widget_get_parent(plansShownMenuItem("Import plan"))));

    // A current category: its title and its own list; the menu asks about its plans.
    container->notifier(selectedCatgProvider).select(*runUntilComplete(db->planCategoryDao().getByUuid(home)));
    router->go("/category/" + home.toBase64Url());
    ASSERT_TRUE(showsSoon("My Plans (Home)")) << joined();
    EXPECT_TRUE(showsSoon("Water plants"));
    // Checked only after the category's own plan is shown; before that, a missing text could just
    // mean that the list was not drawn yet.
    EXPECT_FALSE(shows("Morning run"));
}

TEST_F(PlansPageScreenTest, CategoryEditorShowsTheDisabledNoticeAndSaves) {
    const Uuid home = category("Home");
    plan("Water plants", home);
    start();
    container->notifier(selectedCatgProvider).select(*runUntilComplete(db->planCategoryDao().getByUuid(home)));
    router->go("/category/" + home.toBase64Url());
    ASSERT_TRUE(showsSoon("My Plans (Home)")) << joined();
    openMenu("Edit Category");
    choose("Edit Category");
    ASSERT_TRUE(showsSoon("Enabled")) << joined();
    EXPECT_FALSE(shows("All plans in this category will not participate in task generation"));
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr) << "a category is not copied";
    // The name alone is not enough, as a label can carry the same one. The type and the mapped
    // state narrow it to the switch on the open page.
    GtkWidget* syncSwitch = test::findWidget(
        root, [](GtkWidget* w) { return GTK_IS_SWITCH(w) && test::accessibleNameOf(w) == "Sync" && gtk_widget_get_mapped(w); });
    ASSERT_NE(syncSwitch, nullptr);
    EXPECT_FALSE(gtk_widget_is_sensitive(syncSwitch)) << "a stored category's sync switch is fixed";
    GtkWidget* sw = test::findWidget(
        root, [](GtkWidget* w) { return GTK_IS_SWITCH(w) && test::accessibleNameOf(w) == "Enabled" && gtk_widget_get_mapped(w); });
    ASSERT_NE(sw, nullptr);
    gtk_switch_set_active(GTK_SWITCH(sw), FALSE);
    ASSERT_TRUE(showsSoon("All plans in this category will not participate in task generation")) << joined();
    EXPECT_TRUE(shows("Disabled"));
    EventLoop::instance().runUntilIdle();
    test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", "plan-category-dialog-light");
    click("Save");
    // Saving goes on after the click returns, so the database is asked again until the stored
    // category is closed. Turning "Enabled" off is stored as closed being true.
    ASSERT_TRUE(test::spinUntil([&] { return runUntilComplete(db->planCategoryDao().getByUuid(home))->closed; }, 10s));
    EXPECT_TRUE(showsSoon("My Plans (Home)")) << "back on the list";
}

TEST_F(PlansPageScreenTest, MultiSelectDeletesWithSubPlansAndAltDownMoves) {
    // The places become Alpha 1024, Beta 2048, its step 3072, the detail 4096 and Gamma 5120.
    // Moved down by one, Alpha has to land above 2048 and below 5120.
    const Uuid a = plan("Alpha");
    const Uuid b = plan("Beta");
    const Uuid sub = plan("Beta step", std::nullopt, b);
    const Uuid subSub = plan("Beta detail", std::nullopt, sub);
    const Uuid c = plan("Gamma");
    start();
    ASSERT_TRUE(showsSoon("Gamma")) << joined();

    // Alt+Down on the first row puts it after the second.
    GtkWidget* alpha = test::findWidget(root, [](GtkWidget* w) {
        // The row and its title label can share the name "Alpha"; only a widget that takes the
        // focus is wanted, as the key goes there.
        return gtk_widget_get_can_focus(w) && test::accessibleNameOf(w) == "Alpha" && gtk_widget_get_mapped(w);
    });
    ASSERT_NE(alpha, nullptr) << joined();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event drops a reference to its window, so one is taken here. Without it the
    // row's window would lose a reference it still needs.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(alpha)));
    event->key.keyval = GDK_KEY_Down;
    event->key.state = GDK_MOD1_MASK;
    event->key.send_event = TRUE;
    // GTK expects a key event to name its device and warns about one that does not.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // Hands the event straight to the row, so the test does not depend on the window having the
    // keyboard focus.
    gtk_widget_event(alpha, event);
    gdk_event_free(event);
    ASSERT_TRUE(test::spinUntil([&] { return stored(a).seq > stored(b).seq; }, 10s));
    EXPECT_LT(stored(a).seq, stored(c).seq);

    openMenu("Multi-Select");
    choose("Multi-Select");
    ASSERT_NE(buttonSoon("Select all"), nullptr) << joined();
    click("Select all");
    // Three are selected although five plans are stored: sub-plans are not part of the selection.
    ASSERT_TRUE(test::spinUntil([&] { return container->read(selectedPlansProvider).size() == 3; }, 10s));
    // Untick one: two are deleted.
    container->notifier(selectedPlansProvider).UuidSelectionNotifier::toggle(c);
    click("Delete");
    // The dialog is a window of its own, so its button is looked up in it. click() searches the
    // page, where another "Delete" button stands.
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Delete Plan")) != nullptr; }, 10s));
    const auto texts = test::shownTexts(dialog);
    // The question counts the selected plans, Alpha and Beta, although four rows are deleted in
    // the end.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Are you sure you want to delete 2 plans?"), texts.end());
    GtkWidget* yes = test::findButton(dialog, "Delete");
    ASSERT_NE(yes, nullptr);
    gtk_button_clicked(GTK_BUTTON(yes));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/plans"; }, 10s)) << "the page closes";
    // Beta's step and the detail below it were never selected; they go with their parent, through
    // both levels.
    for (const Uuid& u : {a, b, sub, subSub}) EXPECT_TRUE(stored(u).deleted);
    EXPECT_FALSE(stored(c).deleted);
    EXPECT_TRUE(container->read(selectedPlansProvider).empty());
}

TEST_F(PlansPageScreenTest, AFailedCategoryListShowsItsError) {
    start({planCatgProvider.overrideWith([](Ref) {
        StreamController<std::vector<PlanCatg>> controller;
        // The error is posted to the loop, so it arrives after the stream has been returned. The
        // lambda keeps its own copy of the controller, as the local one is gone by then, and must
        // be mutable to call addError on it.
        EventLoop::instance().post(
            [controller]() mutable { controller.addError(std::make_exception_ptr(StateError("no categories"))); });
        return controller.stream();
    })});
    ASSERT_TRUE(showsSoon("Error: no categories")) << joined();
    EXPECT_EQ(test::findButton(root, "New Plan"), nullptr);
    GtkWidget* more = test::findButton(root, "More");
    // The button may be absent or built but hidden; either way it cannot be used.
    EXPECT_TRUE(!more || !gtk_widget_get_mapped(more)) << "no menu without the categories";
}
