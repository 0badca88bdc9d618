// The search page in a real window over a database file: nothing listed for the empty query, a
// keyword confirmed in the form lists 20 rows with "Load more", the button appends the rest and
// ends with "No more", the total of the times taken, "No results", a row that opens its task, the
// header fading into the query's banner as the results scroll, Clear leaving the page open, a
// row's "Delete Forever" that asks first and takes the row out; light and dark looks.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include <algorithm>

#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "app/widgets/filter_header.hpp"
#include "database/app_database.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/advanced_search.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

std::size_t searchPageCount(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

void searchPageSendButton(GtkWidget* widget, GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// The tile (an event box) that shows `content`.
GtkWidget* searchPageTileOf(GtkWidget* root, const std::string& content) {
    return test::findWidget(root, [&](GtkWidget* w) {
        if (!GTK_IS_EVENT_BOX(w)) return false;
        return test::findWidget(w, [&](GtkWidget* l) { return GTK_IS_LABEL(l) && content == gtk_label_get_text(GTK_LABEL(l)); }) !=
               nullptr;
    });
}

class AdvancedSearchScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("search-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/search");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
    }
    void TearDown() override {
        page.reset();
        if (window) gtk_widget_destroy(window);
        container.reset();
        EventLoop::instance().runUntilIdle();
    }

    void open() {
        const RoutePageFactory* factory = findRoutePage("search");
        ASSERT_NE(factory, nullptr);
        page = (*factory)(RoutePageContext{*container, *router, *db, router->current()});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 900);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page->widget().gobj()));
        gtk_widget_show_all(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
        EventLoop::instance().runUntilIdle();
    }

    Uuid addTask(const std::string& content, std::int64_t startAtUtc, std::optional<int> minutesTaken = {}) {
        TaskModel t = TaskModel::create(std::nullopt, {.content = content});
        if (minutesTaken) {
            t.style = StyleModel{};
            t.style->timeTaken = std::chrono::minutes(*minutesTaken);
        }
        const Uuid u = runUntilComplete(db->taskDao().insertTask(std::move(t)));
        const std::vector<SqlValue> params{startAtUtc, uuidValue(u)};
        runUntilComplete(db->run([&](Tx& tx) { tx.execute("UPDATE independent_tasks SET start_at_utc = ? WHERE uuid = ?", params); }));
        return u;
    }

    void typeAndConfirm(const std::string& keyword) {
        GtkWidget* field = test::findEntry(window, "Keyword...");
        ASSERT_NE(field, nullptr);
        gtk_entry_set_text(GTK_ENTRY(field), keyword.c_str());
        GtkWidget* confirm = test::findButton(window, "Confirm");
        ASSERT_NE(confirm, nullptr);
        gtk_button_clicked(GTK_BUTTON(confirm));
    }
    bool shows(const std::string& text, std::chrono::milliseconds within = 10s) {
        return test::spinUntil([&] { return searchPageCount(window, text) > 0; }, within);
    }
    std::size_t rowsShown() {
        std::size_t n = 0;
        for (const std::string& t : test::shownTexts(window))
            if (t.rfind("task ", 0) == 0) ++n;
        return n;
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<RoutePage> page;
    GtkWidget* window = nullptr;
    test::FakeNotificationScope notifications;
};

}  // namespace

// The empty query listing something or saying "No results"; a full page without "Load more",
// "Load more" that does not append, or a list that ends without "No more"; the total left out.
TEST_F(AdvancedSearchScreenTest, KeywordPagesLoadMoreAndNoMore) {
    for (int i = 0; i < 25; ++i) addTask("task " + std::to_string(i), 100'000 - i, i == 0 ? std::optional<int>(90) : std::nullopt);
    addTask("unrelated", 5);
    open();
    EXPECT_EQ(page->title(), "Search");
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(rowsShown(), 0u);
    EXPECT_EQ(searchPageCount(window, "No results"), 0u);

    typeAndConfirm("task");
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 20; }));
    EXPECT_EQ(container->read(searchProvider).keyword, std::optional<std::string>("task"));
    EXPECT_TRUE(shows("Total Time 1h30m"));
    GtkWidget* more = test::findButton(window, "Load more");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(searchPageCount(window, "No more"), 0u);
    gtk_button_clicked(GTK_BUTTON(more));
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 25; }));
    EXPECT_TRUE(shows("No more"));
    EXPECT_EQ(test::findButton(window, "Load more"), nullptr);
    EXPECT_EQ(searchPageCount(window, "unrelated"), 0u);

    typeAndConfirm("nothing like it");
    EXPECT_TRUE(shows("No results"));
    EXPECT_EQ(rowsShown(), 0u);
}

// A page built over results that are already loaded (the query set by another page, as "View
// Related Tasks" does) whose own show_all() brings back the hidden spinner, the empty message and
// the hidden button: the rows pushed down the page and "No more" shown twice.
TEST_F(AdvancedSearchScreenTest, ResultsLoadedBeforeThePageShowOnceBelowTheForm) {
    addTask("task one", 20);
    addTask("task two", 10);
    SearchModel query;
    query.keyword = "task";
    container->notifier(searchProvider).setQuery(query);
    const auto member = advancedSearchProvider(query);
    const ProviderSubscription keep = container->listen(member, [](const auto&, const auto&) {});
    ASSERT_TRUE(test::spinUntil([&] { return container->read(member).hasValue(); }));
    open();
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 2; }));
    EXPECT_EQ(searchPageCount(window, "No more"), 1u);
    GtkWidget* row = searchPageTileOf(window, "task one");
    ASSERT_NE(row, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(row, window, 0, 0, &x, &y));
    // Just below the expanded form, nowhere near the foot of the 900 px window.
    EXPECT_LT(y, 450);
}

// A click on a result that does not open the task's edit page.
TEST_F(AdvancedSearchScreenTest, ARowOpensItsTask) {
    const Uuid u = addTask("task to open", 10);
    container->notifier(searchProvider).setQuery([] {
        SearchModel q;
        q.keyword = "open";
        return q;
    }());
    open();
    ASSERT_TRUE(shows("task to open"));
    GtkWidget* tile = searchPageTileOf(window, "task to open");
    ASSERT_NE(tile, nullptr);
    searchPageSendButton(tile, GDK_BUTTON_PRESS);
    searchPageSendButton(tile, GDK_BUTTON_RELEASE);
    ASSERT_TRUE(test::spinUntil([&] { return router->current().route && router->current().route->name == "taskEdit"; }));
    EXPECT_EQ(router->current().params.at("taskPk"), u.toBase64Url());
}

// Scrolling that leaves the form over the results, or shows no banner once collapsed; Clear that
// closes the page or keeps the old results.
TEST_F(AdvancedSearchScreenTest, HeaderCollapsesIntoTheBannerAndClearKeepsThePage) {
    for (int i = 0; i < 40; ++i) addTask("task " + std::to_string(i), 1000 - i);
    SearchModel q;
    q.includeDeleted = true;
    container->notifier(searchProvider).setQuery(q);
    open();
    // Shorter than the others: a page of 20 rows must scroll further than the form fades.
    gtk_window_resize(GTK_WINDOW(window), 720, 640);
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 20; }));
    GtkWidget* scroll = test::findWidget(window, [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w) && gtk_widget_get_parent(w) && GTK_IS_OVERLAY(gtk_widget_get_parent(w)); });
    ASSERT_NE(scroll, nullptr);
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll));
    // The rows are mapped as soon as they are added, but the scroll range only grows once they are
    // laid out on a later frame; a value set before that is clamped to the old, shorter range and
    // the form never fades out entirely.
    ASSERT_TRUE(test::spinUntil(
        [&] { return gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj) >= kFilterHeaderFadeDistance; }));
    GtkWidget* header = test::findWidget(window, [](GtkWidget* w) { return std::string(gtk_widget_get_name(w)) == "filter-header"; });
    ASSERT_NE(header, nullptr);
    const int expanded = gtk_widget_get_allocated_height(header);
    gtk_adjustment_set_value(adj, 400);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_allocated_height(header) < expanded; }));
    EventLoop::instance().runUntilIdle();
    // Collapsed: the form is faded out and the query's banner names "Show Deleted".
    GtkWidget* form = test::findWidget(window, [](GtkWidget* w) { return std::string(gtk_widget_get_name(w)) == "search-form"; });
    ASSERT_NE(form, nullptr);
    GtkWidget* shield = gtk_widget_get_parent(gtk_widget_get_parent(gtk_widget_get_parent(gtk_widget_get_parent(form))));
    // The header settles over a few frames after the scroll.
    EXPECT_TRUE(test::spinUntil([&] { return gtk_widget_get_opacity(shield) == 0.0; }));
    EXPECT_TRUE(test::spinUntil([&] { return shows("Show Deleted"); }));
    gtk_adjustment_set_value(adj, 0);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_allocated_height(header) == expanded; }));

    GtkWidget* clear = test::findButton(window, "Clear");
    ASSERT_NE(clear, nullptr);
    gtk_button_clicked(GTK_BUTTON(clear));
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 0; }));
    EXPECT_EQ(container->read(searchProvider), SearchModel{});
    EXPECT_EQ(router->current().route->name, "search");
    EXPECT_NE(test::findButton(window, "Confirm"), nullptr);
}

// The page's looks with results, a total and "Load more", in light and dark; saved when
// KSV_THEME_SCREENSHOT_DIR names a folder.
TEST_F(AdvancedSearchScreenTest, LooksInLightAndDark) {
    AppTheme& theme = appTheme();
    for (int i = 0; i < 22; ++i) addTask("task " + std::to_string(i), 1000 - i, i % 5 == 0 ? std::optional<int>(25) : std::nullopt);
    SearchModel q;
    q.keyword = "task";
    container->notifier(searchProvider).setQuery(q);
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        open();
        ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 20; }));
        EXPECT_NE(test::findButton(window, "Load more"), nullptr);
        const std::string mode = dark ? "dark" : "light";
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", "advanced-search-" + mode);
        // Scrolled: the rows pass under the collapsed header, which names the query.
        GtkWidget* scroll = test::findWidget(window, [](GtkWidget* w) {
            return GTK_IS_SCROLLED_WINDOW(w) && gtk_widget_get_parent(w) && GTK_IS_OVERLAY(gtk_widget_get_parent(w));
        });
        ASSERT_NE(scroll, nullptr);
        gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll)), 300);
        ASSERT_TRUE(shows("Filter result for \"task\""));
        test::spinUntil([] { return false; }, std::chrono::milliseconds(200));
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", "advanced-search-collapsed-" + mode);
        page.reset();
        gtk_widget_destroy(window);
        window = nullptr;
    }
    theme.apply(ThemeMode::light, 0xFF2196F3);
}

// A row menu that does nothing on the results page, "Del Forever" that deletes without asking or
// leaves the row of a task that is gone, "Restore" whose row still shows the task as deleted.
TEST_F(AdvancedSearchScreenTest, RowMenuRestoresAndDeletesForeverAfterAsking) {
    const Uuid restored = addTask("task restored", 20);
    const Uuid purged = addTask("task purged", 10);
    runUntilComplete(db->taskDao().softDeleteTasks(std::vector<Uuid>{restored, purged}));
    SearchModel q;
    q.includeDeleted = true;
    container->notifier(searchProvider).setQuery(q);
    open();
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 2; }));

    auto menuItem = [&](const std::string& content, const std::string& label) -> GtkWidget* {
        GtkWidget* tile = searchPageTileOf(window, content);
        if (!tile) return nullptr;
        // As the Menu key does: the row makes its menu when it is first asked for.
        gboolean handled = FALSE;
        g_signal_emit_by_name(tile, "popup-menu", &handled);
        GList* menus = gtk_menu_get_for_attach_widget(tile);
        if (!menus) return nullptr;
        gtk_menu_popdown(GTK_MENU(menus->data));
        GtkWidget* found = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menus->data));
        for (GList* i = items; i && !found; i = i->next)
            if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))) found = GTK_WIDGET(i->data);
        g_list_free(items);
        return found;
    };
    auto stored = [&](const Uuid& u) { return runUntilComplete(db->taskDao().getTask(u)); };

    GtkWidget* restore = menuItem("task restored", "Restore");
    ASSERT_NE(restore, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(restore));
    ASSERT_TRUE(test::spinUntil([&] { return stored(restored) && !stored(restored)->deleted; }));
    // The row now offers what a live task offers.
    ASSERT_TRUE(test::spinUntil([&] { return menuItem("task restored", "Copy") != nullptr; }));

    for (const std::string answer : {"Cancel", "Del Forever"}) {
        GtkWidget* forever = menuItem("task purged", "Del Forever");
        ASSERT_NE(forever, nullptr);
        gtk_menu_item_activate(GTK_MENU_ITEM(forever));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Delete Forever")) != nullptr; }))
            << answer;
        EXPECT_TRUE(stored(purged)) << "nothing before the answer";
        GtkWidget* button = test::findButton(dialog, answer);
        ASSERT_NE(button, nullptr) << answer;
        gtk_button_clicked(GTK_BUTTON(button));
        if (answer == "Cancel") {
            test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_TRUE(stored(purged));
            EXPECT_EQ(rowsShown(), 2u);
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 1; })) << "the row goes with the task";
            EXPECT_FALSE(stored(purged));
        }
    }
}

// Enter in the keyword field searches, as Confirm does; each result row is named by its task.
TEST_F(AdvancedSearchScreenTest, EnterInTheKeywordFieldSearches) {
    addTask("task alpha", 20);
    addTask("other", 10);
    open();
    EventLoop::instance().runUntilIdle();
    GtkWidget* field = test::findEntry(window, "Keyword...");
    ASSERT_NE(field, nullptr);
    gtk_entry_set_text(GTK_ENTRY(field), "alpha");
    gtk_widget_activate(field);
    ASSERT_TRUE(test::spinUntil([&] { return rowsShown() == 1; }));
    EXPECT_EQ(container->read(searchProvider).keyword, std::optional<std::string>("alpha"));
    EXPECT_NE(test::findListRow(window, "task alpha"), nullptr);
}
