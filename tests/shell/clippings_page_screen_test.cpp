// The clippings home and a category page in a real window under the test display, through the
// main window's root: the empty state with both buttons, the uncategorised entry and its count,
// the rows with their unit marks, Delete from a row's menu, and the page menu's entries.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// An open GtkMenu sits in a toplevel window of its own, so a search from the app's root would miss
// its items. This goes through the toplevels and gives back the first item on display with exactly
// this label, or null. Callers can therefore poll with it until a menu opens.
GtkWidget* clippingsShownMenuItem(const std::string& label) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = tops; t && !found; t = t->next) {
        found = test::findWidget(GTK_WIDGET(t->data), [&](GtkWidget* w) {
            // A menu that is closed can keep its items as widgets, so being found is not enough:
            // only a mapped item is on display.
            if (!GTK_IS_MENU_ITEM(w) || !gtk_widget_get_mapped(w)) return false;
            // GTK gives null for an item whose child is not a label, and comparing a std::string
            // with a null pointer is undefined.
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            return text && label == text;
        });
    }
    // The caller owns the list cells but not the windows in them, so only the cells are freed.
    g_list_free(tops);
    return found;
}

// SetUp makes the store and database, so a test may put() clippings before open() builds the
// router, providers and window. The helpers that read `root` need open() to have run first.
class ClippingsPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks `window` for null.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // GTK was started through its C function, so gtkmm's type and wrapper tables have to be
        // set up separately before a C++ widget is used.
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("clippings-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        // Awaited so that the value is stored before open() hands the same store to
        // loadIntroState. The Future is a parameter, not a capture, so it lives in the coroutine's
        // own frame.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        SettingsModel s;
        s.autoGenerateTasks = false;
        // The tests compare English texts, so the language must not depend on the machine.
        s.locale = "en";
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
    }
    // The order matters: the widgets go first, then work still queued in the loop runs while the
    // providers and database exist, and only then is the container dropped.
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        container.reset();
        CountdownService::shutDown();
    }
    void open(const std::string& route) {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/clippings");
        // A category page is pushed on top of the home, so the router's stack has the home beneath
        // it.
        if (route != "/clippings") router->push(route);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // GTK may destroy the window before TearDown does. Clearing the pointer keeps it from
        // being destroyed a second time.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<ClippingsPageScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        // A fatal assertion leaves only this function, so a failure is recorded here but the
        // calling test goes on.
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    // Compares whole texts, not parts: "Run" is not found in "Run 2".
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
    GtkWidget* shownButton(const std::string& name) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] {
            found = test::findButton(root, name);
            return found && gtk_widget_get_mapped(found);
        }, 10s);
        return found;
    }
    Uuid put(const std::optional<Uuid>& category, const std::string& content, std::int64_t number = 1,
             std::int64_t used = 0) {
        Clipping c = Clipping::create(category, content, true, number);
        c.used = used;
        return runUntilComplete(db->clippingDao().addClipping(c));
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    // The container is given a raw pointer to this database, so it is declared earlier and
    // outlives it.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    // Owned by `window` once added to it, so it is not destroyed separately.
    GtkWidget* root = nullptr;
};

}  // namespace

// Catches an empty home without its two ways in, the uncategorised entry missing or miscounted,
// and a tap on an entry opening another category's page.
TEST_F(ClippingsPageScreenTest, HomeShowsEmptyStateThenCategoriesWithCounts) {
    open("/clippings");
    ASSERT_TRUE(showsSoon("No clippings yet. Create a category first, or add a clipping directly.")) << allTexts();
    EXPECT_NE(shownButton("Add Category"), nullptr);
    EXPECT_TRUE(shows("New Clipping")) << allTexts();

    ClippingCatg shop = ClippingCatg::create({.name = "Shop"});
    runUntilComplete(db->clippingCategoryDao().saveCategory(shop));
    put(std::nullopt, "loose");
    // Two uncategorised clippings are stored and one is soft-deleted, so the entry must read 1;
    // counting deleted rows would give 2.
    const Uuid gone = put(std::nullopt, "gone");
    runUntilComplete(db->clippingDao().softDelete(gone));
    GtkWidget* uncategorised = shownButton("Uncategorized, 1");
    ASSERT_NE(uncategorised, nullptr) << allTexts();
    EXPECT_NE(shownButton("Shop, 0"), nullptr) << allTexts();
    EXPECT_FALSE(shows("No clippings yet. Create a category first, or add a clipping directly."));

    gtk_button_clicked(GTK_BUTTON(uncategorised));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/clippings/category/uncategorized"; }, 10s));
    EXPECT_TRUE(showsSoon("loose")) << allTexts();
}

// Catches rows without their unit marks, deleted rows listed while the filter hides them, a
// row's Delete not reaching the store, and "Edit Category" offered on the uncategorised page.
TEST_F(ClippingsPageScreenTest, CategoryPageRowsAndMenus) {
    // Number 3 and used 1 give the "×3  Used 1" mark looked for below.
    const Uuid id = put(std::nullopt, "Run", 3, 1);
    put(std::nullopt, "Read");
    open("/clippings/category/uncategorized");
    ASSERT_TRUE(showsSoon("Run")) << allTexts();
    EXPECT_TRUE(shows("\u00D73  Used 1")) << allTexts();
    EXPECT_TRUE(shows("Uncategorized"));

    GtkWidget* row = test::findListRow(root, "Run");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(test::popUntilShown([&] {
                                        // This is the signal the keyboard's menu key sends, so no
                                        // pointer event has to be made up. It returns a value, so
                                        // the emission needs somewhere to put it.
                                        gboolean handled = FALSE;
                                        g_signal_emit_by_name(row, "popup-menu", &handled);
                                    },
                                    [&] { return clippingsShownMenuItem("Delete") != nullptr; }));
    EXPECT_NE(clippingsShownMenuItem("Move down"), nullptr);
    GtkWidget* remove = clippingsShownMenuItem("Delete");
    // TRUE also closes the menu, so its entries are not taken for those of the page menu opened
    // later.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(gtk_widget_get_parent(remove)), remove, TRUE);
    ASSERT_TRUE(test::spinUntil([&] { return !shows("Run"); }, 10s)) << allTexts();
    // Delete is soft: the record can still be read, with its flag set.
    EXPECT_TRUE(runUntilComplete(db->clippingDao().getByUuid(id))->deleted);

    GtkWidget* more = shownButton("More");
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(test::popUntilShown([&] { gtk_button_clicked(GTK_BUTTON(more)); },
                                    [&] { return clippingsShownMenuItem("Edit Category") != nullptr; }));
    // The entry is present but greyed out, as this page has no category record to edit.
    EXPECT_FALSE(gtk_widget_get_sensitive(clippingsShownMenuItem("Edit Category")));
    for (const char* label : {"Export to Clipboard", "Fetch title", "Clear"}) {
        GtkWidget* item = clippingsShownMenuItem(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(gtk_widget_get_sensitive(item)) << label;
    }
}

// Catches a long category making a row for every clipping at once (or too few to fill a screen
// at first), a row taken out moving the rows after it (each put anew, which re-parents it), and
// scrolling to the end making no more.
TEST_F(ClippingsPageScreenTest, LongCategoryMakesRowsAsTheyAreReached) {
    std::vector<Clipping> many;
    for (int i = 0; i < 400; ++i) many.push_back(Clipping::create(std::nullopt, "Note " + std::to_string(i), true));
    // The ids are used below by position: ids[i] belongs to many[i].
    const std::vector<Uuid> ids = runUntilComplete(db->clippingDao().insertAll(many));
    open("/clippings/category/uncategorized");
    GtkWidget* list = nullptr;
    // Looks the list up anew on each call and leaves it in `list`, which the scrolling step below
    // uses.
    auto rows = [&] {
        std::vector<GtkWidget*> out;
        list = test::findWidget(root, [](GtkWidget* w) {
            return GTK_IS_LIST_BOX(w) && gtk_style_context_has_class(gtk_widget_get_style_context(w), "ksv-clipping-list");
        });
        if (!list) return out;
        for (int i = 0; GtkListBoxRow* r = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i); ++i)
            out.push_back(GTK_WIDGET(r));
        return out;
    };
    ASSERT_TRUE(test::spinUntil([&] { return !rows().empty(); }, 10s)) << allTexts();
    EXPECT_GE(rows().size(), 20u) << "the first screen of rows comes at once";
    // The rest of the first batch comes in steps of the loop: wait until no more come.
    std::size_t seen = 0;
    // Counts checks in a row with the same number of rows. Counts of 20, 40, 40, 40 give 0, 0, 1,
    // 2; any new row starts it again, and 50 means the batch has settled.
    int unchanged = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        const std::size_t n = rows().size();
        unchanged = n == seen ? unchanged + 1 : 0;
        seen = n;
        return unchanged >= 50;
    }, 10s));
    const std::vector<GtkWidget*> first = rows();
    EXPECT_LT(first.size(), 400u);
    EXPECT_GE(first.size(), 40u);

    // The row at index 1 is removed below and would fire parent-set itself, so only rows further
    // down are watched.
    int reparented = 0;
    for (std::size_t i = 3; i < first.size(); ++i)
        g_signal_connect(first[i], "parent-set", G_CALLBACK(+[](GtkWidget*, GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }),
                         &reparented);
    // The list shows the newest first at equal keys; whichever clipping the second row shows goes.
    const std::string gone = test::shownTexts(first[1]).front();
    // Each content is unique, so the text on the row leads back to one clipping and its id.
    const auto at = std::find_if(many.begin(), many.end(), [&](const Clipping& c) { return c.content == gone; });
    ASSERT_NE(at, many.end()) << gone;
    runUntilComplete(db->clippingDao().softDelete(ids[static_cast<std::size_t>(at - many.begin())]));
    ASSERT_TRUE(test::spinUntil([&] { return !shows(gone); }, 10s));
    EXPECT_EQ(reparented, 0);
    // The handlers point at a local variable while the rows live on until TearDown, so they are
    // taken off here, matched by that address.
    for (std::size_t i = 3; i < first.size(); ++i) g_signal_handlers_disconnect_matched(first[i], G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &reparented);

    // Read after the removal, so the row that went is not part of the number to beat.
    const std::size_t before = rows().size();
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(gtk_widget_get_ancestor(list, GTK_TYPE_SCROLLED_WINDOW)));
    ASSERT_TRUE(test::spinUntil([&] {
        // Set again on each try, since the upper bound grows as rows are added. GTK clamps the
        // value to the last full page, which is the end of the list.
        gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj));
        return rows().size() > before;
    }, 10s));
}
