// The plan page in the main window's root under the test display, on a real database file:
// the route opens "Edit Plan"; the switch, Max Count, a tag, a category and the comment are
// stored by Save, which closes the page; a sub-plan shows no start time and its parent's
// category read-only; the start time row's swap, text dialog and clear reach the stored plan;
// the reminder notice follows the style and the start time; "Export plan" copies the stored
// definition; Copy opens "Copy Plan" without "Export plan", and at the plan limit its Save keeps
// the page with the store's message; a refused restore does the same.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// Wraps a store's Future in a Task, the form SetUp hands to runUntilComplete. The future is taken
// by value, so the coroutine frame owns it until the write has ended.
Task<void> awaitPlanPageWrite(Future<void> f) { co_await f; }

// Every button of a dialog, shown or not, by label or accessible name (its action area).
GtkWidget* planPageDialogButton(GtkWidget* root, const std::string& label) {
    GtkWidget* found = nullptr;
    // A std::function, because a lambda held in an auto variable could not call itself by name.
    // The walk is depth first with a parent before its children, and once a button is found the
    // remaining calls return at once, so the first match wins.
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* w) {
        if (found) return;
        if (GTK_IS_BUTTON(w)) {
            // A button without a text label returns null here, so the label is tested before the
            // comparison; such a button can still match by its accessible name.
            const char* l = gtk_button_get_label(GTK_BUTTON(w));
            if ((l && label == l) || test::accessibleNameOf(w) == label) found = w;
        }
        if (!GTK_IS_CONTAINER(w)) return;
        std::vector<GtkWidget*> children;
        // gtk_container_forall also reaches a container's internal children, which
        // gtk_container_foreach leaves out. They are collected first and visited after the
        // callback is done.
        gtk_container_forall(
            GTK_CONTAINER(w), +[](GtkWidget* c, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(c); },
            &children);
        for (GtkWidget* c : children) visit(c);
    };
    visit(root);
    return found;
}

// Finds a mapped window by its widget name, not its title, or returns null. Only the list is freed
// afterwards: the windows in it belong to GTK.
GtkWidget* planPageNamedToplevel(const std::string& name) {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t && !found; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        if (GTK_IS_WINDOW(w) && gtk_widget_get_mapped(w) && name == gtk_widget_get_name(w)) found = w;
    }
    g_list_free(tops);
    return found;
}

// Each test gets its own directory, preference file and database. SetUp prepares the store and the
// database only; open() then builds the router, the providers and the window, so the helpers that
// search under root need open() first, while addPlan, addCategory and stored work before it too.
class PlanEditPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, which
        // therefore has to cope with a window that was never made.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // GTK is started through its C call and no Gtk::Main object exists, so gtkmm's type
        // wrapping has to be set up separately before any gtkmm widget is made.
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("plan-edit-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        // Has to be stored before open(), which loads the intro state from this same store and
        // builds the router from it.
        runUntilComplete(awaitPlanPageWrite(store->setBool("intro_done", true)));
        // English, because the tests find buttons, dialogs and messages by their English texts;
        // UTC, so the result does not hang on the machine's zone. open() reads these settings back
        // through a repository on the same store.
        SettingsModel s;
        s.autoGenerateTasks = false;
        s.locale = "en";
        s.timezone = "UTC";
        runUntilComplete(awaitPlanPageWrite(SettingsRepository(store).save(s)));
    }
    // The widgets were built with references to the container, the router and the database, so the
    // window goes first, the loop then runs whatever its destruction queued, and only after that
    // is the container released.
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        container.reset();
    }
    // The order matters: the intro state is loaded before the router is built from it, and router,
    // container and database all exist before createAppRoot takes references to them. It ends once
    // the root is mapped, so a test starts on a visible page.
    void open() {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Clears the pointer whenever GTK destroys the window, so TearDown does not destroy it a
        // second time. The unary plus turns the captureless lambda into the plain function pointer
        // G_CALLBACK needs; the fixture travels as the data argument.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<PlanEditPageScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 1000);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    Uuid addPlan(Plan p) { return runUntilComplete(db->planDao().insert(std::move(p))); }
    Uuid addPlan(const std::string& desc, std::optional<Uuid> parent = std::nullopt, std::optional<Uuid> category = std::nullopt) {
        Plan p;
        p.model.desc = desc;
        p.link.parentId = parent;
        p.category = category;
        return addPlan(p);
    }
    Uuid addCategory(const std::string& name) {
        PlanCatg c;
        c.name = name;
        return runUntilComplete(db->planCategoryDao().insertCategory(c));
    }
    // Reads the row from the database, not from the form, so it shows what Save really wrote.
    // Trashed plans are found too; for a missing one value() throws and the test fails.
    Plan stored(const Uuid& id) { return runUntilComplete(db->planDao().getByUuid(id)).value(); }
    // Trashed rows are left out; this is the number the limit test compares with 100.
    std::int64_t livePlans() { return test::countOf(*db, "SELECT count(*) FROM plan_infos WHERE deleted = 0"); }
    // Pushes the page on top of the start route, so the router's depth goes from 1 to 2. The
    // assertion is in a void helper: on failure it ends this helper only and the test itself goes
    // on.
    void openPlan(const Uuid& id) {
        router->push("/plan/" + id.toBase64Url() + "/edit");
        ASSERT_TRUE(showsSoon("Edit Plan")) << allTexts();
    }
    // Compares whole texts, not parts: "Edit Plan" does not match the title "Edit Plan *" of a
    // changed form, and " (On time)" must be given with its leading space.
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
    // Waits up to 5 seconds for the button to appear, then returns null. To check that a button is
    // absent, call test::findButton directly, which does not wait.
    GtkWidget* button(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return (found = test::findButton(in ? in : root, name)) != nullptr; }, 5s);
        return found;
    }
    void press(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* b = button(name, in);
        ASSERT_NE(b, nullptr) << "no button " << name << "; shown: " << allTexts();
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    // The button named `name` inside the nearest section around the label `caption`.
    GtkWidget* buttonBeside(const std::string& caption, const std::string& name) {
        // Climbs from the caption's label one parent at a time and searches each ancestor's whole
        // subtree, so the button closest in the widget tree is taken when several sections have
        // one of the same name. Null if the caption or the button is not there.
        GtkWidget* label = test::findWidget(root, [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && caption == gtk_label_get_text(GTK_LABEL(w));
        });
        for (GtkWidget* up = label ? gtk_widget_get_parent(label) : nullptr; up; up = gtk_widget_get_parent(up))
            if (GtkWidget* b = test::findButton(up, name)) return b;
        return nullptr;
    }
    GtkSwitch* switchNamed(const std::string& name) {
        GtkWidget* w = test::findWidget(root, [&](GtkWidget* x) { return GTK_IS_SWITCH(x) && test::accessibleNameOf(x) == name; });
        return w ? GTK_SWITCH(w) : nullptr;
    }
    void expand(const std::string& name) {
        GtkWidget* e = test::findWidget(root, [&](GtkWidget* w) {
            return GTK_IS_EXPANDER(w) && (test::accessibleNameOf(w) == name ||
                                          (gtk_expander_get_label(GTK_EXPANDER(w)) && name == gtk_expander_get_label(GTK_EXPANDER(w))));
        });
        ASSERT_NE(e, nullptr) << name << ": " << allTexts();
        // Sets the state instead of toggling it, so a section that is already open stays open.
        gtk_expander_set_expanded(GTK_EXPANDER(e), TRUE);
        EventLoop::instance().runUntilIdle();
    }
    GtkWidget* dialogSoon(const std::string& title) {
        GtkWidget* d = nullptr;
        test::spinUntil([&] { return (d = test::shownDialog(title)) != nullptr; }, 10s);
        return d;
    }
    // Waits for the dialog by title and looks for the button only inside it, so a page button with
    // the same label, such as "Del Forever", is not pressed by mistake. The click may destroy the
    // dialog, so nothing touches it afterwards.
    void answer(const std::string& dialogTitle, const std::string& buttonLabel) {
        GtkWidget* d = dialogSoon(dialogTitle);
        ASSERT_NE(d, nullptr) << "no dialog " << dialogTitle;
        GtkWidget* b = planPageDialogButton(d, buttonLabel);
        ASSERT_NE(b, nullptr) << buttonLabel;
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    void addChip(const std::string& section, const std::string& text) {
        GtkWidget* add = buttonBeside(section, "Add to " + section);
        ASSERT_NE(add, nullptr) << section << ": " << allTexts();
        gtk_button_clicked(GTK_BUTTON(add));
        GtkWidget* d = dialogSoon("Add");
        ASSERT_NE(d, nullptr);
        // The entry is called "Tag" in every section that addChip is used for here, "Stop If"
        // included.
        GtkWidget* entry = test::findEntry(d, "Tag");
        ASSERT_NE(entry, nullptr);
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        answer("Add", "Confirm");
        // Waits until the dialog is gone; otherwise a second addChip right after this one could
        // find the old "Add" dialog and type into it.
        ASSERT_TRUE(test::spinUntil([&] { return test::shownDialog("Add") == nullptr; }, 5s));
    }
    // The labels of the frame's menu, and choosing one.
    GtkWidget* frameMenu() {
        // The menu is taken from its button without being popped up, so its labels can be read and
        // its items activated while it stays closed. It belongs to the button and must not be
        // freed.
        GtkWidget* more = button("More actions");
        return more ? GTK_WIDGET(gtk_menu_button_get_popup(GTK_MENU_BUTTON(more))) : nullptr;
    }
    std::vector<std::string> menuLabels() {
        std::vector<std::string> out;
        GtkWidget* menu = frameMenu();
        if (!menu) return out;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next)
            if (GTK_IS_MENU_ITEM(i->data)) out.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
        g_list_free(items);
        return out;
    }
    void chooseMenu(const std::string& label) {
        GtkWidget* menu = frameMenu();
        ASSERT_NE(menu, nullptr);
        GtkWidget* chosen = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* i = items; i; i = i->next)
            if (GTK_IS_MENU_ITEM(i->data) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))) chosen = GTK_WIDGET(i->data);
        g_list_free(items);
        ASSERT_NE(chosen, nullptr) << label;
        gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
        EventLoop::instance().runUntilIdle();
    }
    // The name is a prefix: "plan-edit-page-" gives "plan-edit-page-light" and then
    // "plan-edit-page-dark". The light theme is set again at the end, so the rest of the test does
    // not run in the dark one.
    void saveScreenshots(const std::string& name) {
        for (bool dark : {false, true}) {
            applyAppTheme(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
            EventLoop::instance().runUntilIdle();
            test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "dark" : "light"));
        }
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }
    // Depth 1 means only the start page is left; an edit page makes it 2 and a copy page above
    // that 3. This tells a closed page from one that merely changed its texts.
    bool backOnMyDaySoon() { return test::spinUntil([&] { return router->depth() == 1; }, 10s); }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    // Declared before the router and the container, so it is destroyed after them; the container
    // holds only a raw pointer to it.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    // Owned by the window it was added to; it must not be used once the window is destroyed.
    GtkWidget* root = nullptr;
};

}  // namespace

// A control whose change never reaches the form, Save that closes without storing it, or a
// category picked on the page that is not the one stored.
TEST_F(PlanEditPageScreenTest, ControlsTagsCategoryAndCommentAreSaved) {
    const Uuid health = addCategory("Health");
    // A second category, so that storing Health shows the picked row was taken and not just the
    // only one there.
    addCategory("Work");
    const Uuid id = addPlan("Stretch");
    open();
    openPlan(id);
    EXPECT_TRUE(shows("Uncategorized")) << allTexts();

    expand("Plan Controls");
    GtkSwitch* enabled = switchNamed("Enabled");
    ASSERT_NE(enabled, nullptr) << allTexts();
    gtk_switch_set_active(enabled, FALSE);
    ASSERT_TRUE(showsSoon("Plan will not execute")) << allTexts();
    // The plan starts without a Max Count: the first press makes it 1, the second 2, which is the
    // value expected in the stored row.
    press("Increase Max Count");
    press("Increase Max Count");
    ASSERT_TRUE(showsSoon("2")) << allTexts();
    addChip("Stop If", "rain");
    addChip("Tags", "evening");
    ASSERT_TRUE(showsSoon("evening")) << allTexts();
    EXPECT_TRUE(shows("Edit Plan *"));

    press("Category");
    GtkWidget* picker = nullptr;
    // The picker is a window of its own, so a search under root would not find it. Its rows are
    // awaited separately, since the window can be mapped before they are filled in.
    ASSERT_TRUE(test::spinUntil([&] { return (picker = planPageNamedToplevel("select-dialog")) != nullptr; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(picker, "Health") != nullptr; }, 5s));
    gtk_widget_activate(test::findListRow(picker, "Health"));
    ASSERT_TRUE(showsSoon("Health")) << allTexts();

    GtkWidget* comment = test::findWidget(root, [](GtkWidget* w) {
        return GTK_IS_TEXT_VIEW(w) && test::accessibleNameOf(w) == "Comment";
    });
    ASSERT_NE(comment, nullptr) << allTexts();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(comment)), "after the run", -1);
    EventLoop::instance().runUntilIdle();
    saveScreenshots("plan-edit-page-");

    press("Save");
    // The row is read only after the page has closed; reading it right after the press could come
    // before the write is done.
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    const Plan p = stored(id);
    // "Enabled" is the reverse of the stored flag: switching it off stores off as true.
    EXPECT_TRUE(p.model.off);
    EXPECT_EQ(p.model.maxCount, 2);
    EXPECT_EQ(p.model.stopIf, std::optional<TextList>(TextList{"rain"}));
    EXPECT_EQ(p.model.tag, std::vector<std::string>{"evening"});
    EXPECT_EQ(p.category, health);
    EXPECT_EQ(p.model.comment, "after the run");
}

// A sub-plan offered a start time or a category of its own, or shown its own stale category
// instead of its parent's.
TEST_F(PlanEditPageScreenTest, SubPlanShowsItsParentsCategoryAndNoStartTime) {
    const Uuid health = addCategory("Health");
    const Uuid work = addCategory("Work");
    const Uuid parent = addPlan("Morning", std::nullopt, health);
    // The child is stored with Work although its parent has Health, so the page can show Health
    // only by looking at the parent.
    const Uuid child = addPlan("Stretch", parent, work);
    open();
    openPlan(child);
    ASSERT_TRUE(showsSoon("Health")) << allTexts();
    EXPECT_FALSE(shows("Work"));
    EXPECT_FALSE(shows("Start Time"));
    GtkWidget* category = button("Category");
    ASSERT_NE(category, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(category));

    // The parent is opened as the counter-check: the start time and a usable category button must
    // still be there for a top-level plan, so their absence on the child is due to its parent.
    router->pop();
    ASSERT_TRUE(backOnMyDaySoon());
    openPlan(parent);
    EXPECT_TRUE(shows("Start Time")) << allTexts();
    EXPECT_TRUE(gtk_widget_get_sensitive(button("Category")));
}

// The start time row not reporting its changes to the form (swap, the text dialog, the
// precision mark, clear), or the reminder notice not following the style and the start time.
TEST_F(PlanEditPageScreenTest, StartTimeRowEditsTheStoredTextAndTheNoticeFollows) {
    Plan p;
    p.model.desc = "Walk";
    p.model.at = "07:30";
    p.model.style = StyleModel{};
    p.model.style->reminder = true;
    const Uuid id = addPlan(p);
    open();
    openPlan(id);
    // The stored "07:30" is shown with seconds. It is a specific time, so the notice stays hidden
    // although the reminder is on.
    ASSERT_TRUE(showsSoon("07:30:00")) << allTexts();
    EXPECT_TRUE(shows(" (On time)")) << allTexts();
    expand("Style");  // the reminder notice stands in the folded Style section
    EXPECT_FALSE(shows("This plan will not remind you because:"));

    // The text dialog behind the row's context menu.
    GtkWidget* value = test::findWidget(root, [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && test::accessibleNameOf(w) == "Start Time";
    });
    ASSERT_NE(value, nullptr) << allTexts();
    // This signal is the keyboard's way to ask for a context menu, so no pointer event has to be
    // made up. Its boolean result lands in handled, and TRUE means the row's handler took it.
    gboolean handled = FALSE;
    g_signal_emit_by_name(value, "popup-menu", &handled);
    EXPECT_TRUE(handled);
    GtkWidget* item = nullptr;
    // An open menu lives in its own toplevel window, so every toplevel is searched instead of the
    // page's root.
    ASSERT_TRUE(test::spinUntil([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t && !item; t = t->next)
            item = test::findWidget(GTK_WIDGET(t->data), [](GtkWidget* w) {
                return GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) &&
                       std::string("Edit as text...") == gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            });
        g_list_free(tops);
        return item != nullptr;
    }, 5s));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    GtkWidget* textDialog = dialogSoon("Start Time");
    ASSERT_NE(textDialog, nullptr);
    GtkWidget* entry = test::findEntry(textDialog, "Start Time");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "07:30:00");
    gtk_entry_set_text(GTK_ENTRY(entry), "about sunset + 1h");
    answer("Start Time", "Confirm");
    ASSERT_TRUE(showsSoon("about sunset + 1h")) << allTexts();
    EXPECT_TRUE(shows(" (Approximately)"));
    EXPECT_TRUE(shows("This plan will not remind you because:")) << allTexts();

    // The press drops the "about" from the text. "sunset + 1h" is neither approximate nor an
    // order, so the notice goes away again.
    press("Precision: Approximately");
    ASSERT_TRUE(showsSoon("sunset + 1h")) << allTexts();
    EXPECT_FALSE(shows("This plan will not remind you because:"));
    press("Switch form");  // the time word becomes an order without a tag: no start time at all
    ASSERT_TRUE(showsSoon("Specify order relation")) << allTexts();
    EXPECT_FALSE(shows(" (On time)"));
    EXPECT_FALSE(shows("This plan will not remind you because:")) << allTexts();
    // Two more presses, three in all, lead back to the time word. The old text must return with
    // them, although the order form in between had no start time.
    press("Switch form");
    press("Switch form");
    ASSERT_TRUE(showsSoon("sunset + 1h")) << allTexts();
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    EXPECT_EQ(stored(id).model.at, std::optional<std::string>("sunset + 1h"));

    openPlan(id);
    press("Clear Start Time");
    ASSERT_TRUE(showsSoon("Select time")) << allTexts();
    // With no time left there is nothing to clear, so the row must drop the button; the direct
    // search avoids the wait in button().
    EXPECT_EQ(test::findButton(root, "Clear Start Time"), nullptr);
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    EXPECT_EQ(stored(id).model.at, std::nullopt);
}

// Catches an edit that Escape drops without the "Save Changes" question: each field's change
// must count in the page's change check, also one made by a control that holds the focus.
TEST_F(PlanEditPageScreenTest, EscapeAfterAnEditAsksBeforeLeaving) {
    struct Case {
        const char* what;
        std::optional<std::string> at;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"the precision of a clock time", "07:30", [&] { press("Precision: On time"); }},
        {"the precision of a time word", "sunset + 1h", [&] { press("Precision: On time"); }},
        // No text to store it in yet: the choice still counts, and Save asks for the time.
        {"the precision of an empty start time", std::nullopt, [&] { press("Precision: On time"); }},
        {"Max Count", std::nullopt, [&] {
             expand("Plan Controls");
             press("Increase Max Count");
         }},
        {"a tag", std::nullopt, [&] { addChip("Tags", "evening"); }},
    };
    // One window serves all the cases, so each has to end back at depth 1 before the next plan is
    // opened.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plan p;
        p.model.desc = std::string("Walk ") + c.what;
        p.model.at = c.at;
        const Uuid id = addPlan(p);
        openPlan(id);
        c.edit();
        EventLoop::instance().runUntilIdle();
        test::sendKeyTo(window, GDK_KEY_Escape);
        GtkWidget* question = dialogSoon("Save Changes");
        ASSERT_NE(question, nullptr) << "Escape left without asking; shown: " << allTexts();
        EXPECT_EQ(router->depth(), 2u) << "the page closed before the answer";
        answer("Save Changes", "Discard");
        ASSERT_TRUE(backOnMyDaySoon());
        EXPECT_EQ(stored(id).model.at, c.at) << "Discard stored the edit";
    }

    // Save of a precision without a time says why and keeps the page, instead of closing on it.
    const Uuid bare = addPlan("Walk without a time");
    openPlan(bare);
    // Marks a missing start time as approximate, which leaves a choice with no text that could
    // hold it.
    press("Precision: On time");
    press("Save");
    ASSERT_TRUE(showsSoon("Choose a start time for \"Approximately\"")) << allTexts();
    EXPECT_EQ(router->depth(), 2u);
}

// "Export plan" copying the edit instead of the stored plan, a copy page offering it, or the
// plan limit closing the copy page (the copy lost without a word).
TEST_F(PlanEditPageScreenTest, ExportCopiesTheStoredPlanAndTheCopyPageStopsAtTheLimit) {
    const Uuid id = addPlan("Read");
    open();
    openPlan(id);
    EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Change Description Source", "Export plan"}));
    expand("Plan Controls");
    // An unsaved edit that makes the form differ from the stored plan: the exported definition
    // must equal the row and still have no sleep value.
    press("Increase Sleep");
    chooseMenu("Export plan");
    ASSERT_TRUE(showsSoon("Copied to clipboard")) << allTexts();
    // Returns a newly allocated string, or null if the clipboard holds no text; the caller
    // releases it with g_free.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(text, nullptr);
    const PlanModel exported = PlanModel::fromJson(nlohmann::ordered_json::parse(text));
    g_free(text);
    EXPECT_EQ(exported, stored(id).model);
    EXPECT_EQ(exported.sleep, std::nullopt);

    // Copy asks to save first while there are edits.
    press("Copy");
    // Confirm leaves the edit page open, so the test presses Save itself and opens the saved plan
    // again before it copies.
    answer("Save before copying", "Confirm");
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon());

    std::vector<Plan> fillers;
    // One plan plus 98 fillers makes 99, the first copy brings the count to 100, and the second
    // would be number 101.
    for (int i = 0; i < 98; ++i) {
        Plan f;
        f.model.desc = "filler " + std::to_string(i);
        fillers.push_back(f);
    }
    openPlan(id);
    press("Copy");
    answer("Copy", "Confirm");
    ASSERT_TRUE(showsSoon("Copy Plan *")) << allTexts();
    EXPECT_EQ(menuLabels(), std::vector<std::string>{"Change Description Source"});
    EXPECT_FALSE(shows("Delete Plan"));
    // Inserted while the copy page is already open, so its Save has to deal with the count as it
    // stands at that moment, not as it was when the page opened.
    runUntilComplete(db->planDao().insertAll(fillers));
    // 99 stored: this copy is the 100th, the next one is refused.
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    EXPECT_EQ(livePlans(), 100);

    openPlan(id);
    press("Copy");
    answer("Copy", "Confirm");
    ASSERT_TRUE(showsSoon("Copy Plan *")) << allTexts();
    press("Save");
    ASSERT_TRUE(showsSoon("PlanLimitExceededException: exceeded limit")) << allTexts();
    EXPECT_TRUE(shows("Copy Plan *"));
    // Start page, edit page and copy page are all still open, so the refused copy can still be
    // seen and changed.
    EXPECT_EQ(router->depth(), 3u);
    EXPECT_EQ(livePlans(), 100);
    saveScreenshots("plan-copy-limit-");
}

// A restore refused by the plan limit that closes the page or says nothing; Del Forever that
// removes the plan without asking.
TEST_F(PlanEditPageScreenTest, TrashedPlanRestoreAtTheLimitAndDelForeverAsks) {
    const Uuid id = addPlan("Old habit");
    // A soft delete keeps the row and only marks it, so this plan does not count among the live
    // ones; the 100 fillers alone reach the limit and restoring it would make 101.
    runUntilComplete(db->planDao().softDeleteWithSubPlans(id));
    std::vector<Plan> fillers;
    for (int i = 0; i < 100; ++i) {
        Plan f;
        f.model.desc = "filler " + std::to_string(i);
        fillers.push_back(f);
    }
    runUntilComplete(db->planDao().insertAll(fillers));
    open();
    openPlan(id);
    press("Restore");
    answer("Restore", "Confirm");
    ASSERT_TRUE(showsSoon("PlanLimitExceededException: exceeded limit")) << allTexts();
    EXPECT_EQ(router->depth(), 2u);
    EXPECT_TRUE(stored(id).deleted);

    press("Del Forever");
    answer("Del Forever", "Cancel");
    EXPECT_TRUE(runUntilComplete(db->planDao().getByUuid(id)).has_value());
    press("Del Forever");
    answer("Del Forever", "Del Forever");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    // The lookup also finds trashed rows, as the check after Cancel shows, so an empty result here
    // means the row itself is gone and not just marked deleted.
    EXPECT_FALSE(runUntilComplete(db->planDao().getByUuid(id)).has_value());
}
