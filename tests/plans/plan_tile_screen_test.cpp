// Plan rows in a real window: the context menu's items by the plan's state and what choosing one
// hands to the owner, a click and Return that open the plan, the selection check mark that
// waits for the owner, updates in place, and the colours a style colour gives. With
// KSV_THEME_SCREENSHOT_DIR set, the rows are saved in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <memory>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "plans/plan_tile.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using test::uuidOf;

namespace {

// The handlers capture the recorder's address, so it must stay in place while events are sent. The
// fixture destroys the tiles in TearDown, after a test's local recorder is gone, so nothing may
// call a handler by then.
struct PlanTileRecorder {
    std::vector<std::string> opened, toggled;
    std::vector<std::pair<std::string, PlanTileAction>> acted;
    PlanTileHandlers handlers() {
        return {.open = [this](const Plan& p) { opened.push_back(p.model.resolvedDesc()); },
                .toggleSelected = [this](const Plan& p) { toggled.push_back(p.model.resolvedDesc()); },
                .act = [this](const Plan& p, PlanTileAction a) { acted.emplace_back(p.model.resolvedDesc(), a); }};
    }
};

// The trigger is what makes a row say "every day". The same id is meant to stand for the same
// plan: a second call with id 1 builds the changed state that is passed to update().
Plan screenPlan(int id, std::string desc) {
    Plan p;
    p.uuid = uuidOf(id);
    p.model.desc = std::move(desc);
    p.model.trigger = {DateRP{.every = TextList{"day"}}};
    return p;
}

// Null until a menu has been attached to the row, so callers check before use. The list belongs to
// GTK and must not be freed, unlike the child lists in the two helpers below.
GtkMenu* planTileMenuOf(PlanTile& tile) {
    GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(tile.widget().gobj()));
    return menus ? GTK_MENU(menus->data) : nullptr;
}

// Reads the items in menu order, whether or not the menu is on screen, so it also works after the
// menu was popped down. Only the list is freed; the items stay with the menu.
std::vector<std::string> planTileMenuLabels(GtkMenu* menu) {
    std::vector<std::string> labels;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
    g_list_free(items);
    return labels;
}

// Stops at the first item whose whole label matches and gives null if there is none. The tests
// compare the full label list before they activate the result.
GtkWidget* planTileMenuItem(GtkMenu* menu, const std::string& label) {
    GtkWidget* found = nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i && !found; i = i->next)
        if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))) found = GTK_WIDGET(i->data);
    g_list_free(items);
    return found;
}

// A class matches only as a whole name, so asking for "ksv-plan-tile" does not find the title,
// whose class is "ksv-plan-tile-title".
GtkWidget* planTileStyled(GtkWidget* root, const char* styleClass) {
    return test::findWidget(root, [&](GtkWidget* w) { return gtk_style_context_has_class(gtk_widget_get_style_context(w), styleClass); });
}

class PlanTileScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // window before touching it or the column.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
        // gtk_init_check sets up only the C library. With no Gtk::Main object made, gtkmm's
        // wrapper types have to be registered by hand before the first Gtk::Box.
        Gtk::Main::init_gtkmm_internals();
        // The tests compare English texts such as "Copy" and "every day", so the language must be
        // set before a row is built.
        AppLocalizations::setCurrent(Language::en);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 520, 640);
        column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_margin_start(12);
        column->set_margin_end(12);
        column->set_margin_top(12);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
        // A fixed day and zone give the rows the same context on each run, whatever the clock and
        // zone of the machine.
        context.today = CivilDate{2026, 3, 7};
        context.zone = "Europe/Berlin";
        context.dateNames = dateLocaleNamesFor("en");
    }
    void TearDown() override {
        // The tiles go first, while the column that holds their widgets still exists. The column
        // is then taken out of the window, because destroying the window would also destroy its
        // children, and the box is owned by the unique_ptr.
        tiles.clear();
        if (window) {
            gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
            gtk_widget_destroy(window);
        }
    }
    // The returned reference stays good when more tiles are added, since the vector moves only the
    // pointers. The context is handed over at the time of the call: a test that changes it later
    // must call update() again to make the row follow.
    PlanTile& addTile(const Plan& plan, PlanTileHandlers handlers, PlanTileOptions options = {}) {
        tiles.push_back(std::make_unique<PlanTile>(options, std::move(handlers)));
        tiles.back()->update(plan, context);
        column->pack_start(tiles.back()->widget(), Gtk::PACK_SHRINK);
        return *tiles.back();
    }
    // Showing the column does not show its children, so a tile has to make its own widget visible.
    // A failed wait ends only this helper; the test body still runs on, already marked as failed.
    void showWindow() {
        column->show();
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    GtkWidget* window = nullptr;
    std::unique_ptr<Gtk::Box> column;
    std::vector<std::unique_ptr<PlanTile>> tiles;
    PlanTileContext context;
};

}  // namespace

// Catches a menu with other items than the plan's state offers, an item that hands the owner
// another plan or action, a menu that does not follow an update (a deleted plan still offering
// Delete), and clicks or keys that do not open the plan.
TEST_F(PlanTileScreenTest, MenuItemsAndOpeningReachTheOwner) {
    PlanTileRecorder recorder;
    PlanTile& live = addTile(screenPlan(1, "Morning run"), recorder.handlers());
    Plan packed = screenPlan(2, "Stretch");
    packed.deleted = true;
    // Together with deleted, this path leaves Restore as the only item. The deleted plan without a
    // path, further down, also offers "Del Forever".
    packed.packPlanPath = "3#7";
    PlanTile& fromPackage = addTile(packed, recorder.handlers());
    showWindow();
    // Takes null as not shown, because the row may have no menu yet when the wait first asks.
    auto mapped = [](GtkMenu* m) { return m && gtk_widget_get_mapped(GTK_WIDGET(m)) != 0; };
    // The popup-menu signal returns a gboolean, so the emission needs a place to write it. The
    // value itself is not checked.
    gboolean handled = FALSE;
    ASSERT_TRUE(test::popUntilShown([&] { g_signal_emit_by_name(live.widget().gobj(), "popup-menu", &handled); },
                                    [&] { return mapped(planTileMenuOf(live)); }));
    GtkMenu* menu = planTileMenuOf(live);
    // Delete stands last, and a menu opened from the keyboard starts on Copy.
    EXPECT_EQ(planTileMenuLabels(menu), (std::vector<std::string>{"Copy", "Delete"}));
    // Ends the test when nothing is selected, as the next line reads the label of the selected
    // item.
    ASSERT_NE(gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)), nullptr);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)))), "Copy");
    // Activating an item runs its action but does not close the menu, so the popdown has to
    // follow. Otherwise this menu would still be open when the next row's menu is asked for.
    gtk_menu_item_activate(GTK_MENU_ITEM(planTileMenuItem(menu, "Copy")));
    gtk_menu_popdown(menu);
    ASSERT_EQ(recorder.acted.size(), 1u);
    EXPECT_EQ(recorder.acted[0], (std::pair<std::string, PlanTileAction>{"Morning run", PlanTileAction::copy}));

    ASSERT_TRUE(test::popUntilShown([&] { test::sendButtonTo(GTK_WIDGET(fromPackage.widget().gobj()), GDK_BUTTON_PRESS, 3); },
                                    [&] { return mapped(planTileMenuOf(fromPackage)); }));
    GtkMenu* packedMenu = planTileMenuOf(fromPackage);
    EXPECT_EQ(planTileMenuLabels(packedMenu), (std::vector<std::string>{"Restore"}));
    gtk_menu_item_activate(GTK_MENU_ITEM(planTileMenuItem(packedMenu, "Restore")));
    gtk_menu_popdown(packedMenu);
    ASSERT_EQ(recorder.acted.size(), 2u);
    EXPECT_EQ(recorder.acted[1], (std::pair<std::string, PlanTileAction>{"Stretch", PlanTileAction::restore}));

    // Deleted now: the menu already made follows the plan.
    Plan deleted = screenPlan(1, "Morning run");
    deleted.deleted = true;
    // The pointer taken before the update is used again below, so the row has to change the items
    // of its existing menu. That menu is popped down by now, and its items can still be read and
    // activated.
    live.update(deleted, context);
    EXPECT_EQ(planTileMenuLabels(menu), (std::vector<std::string>{"Del Forever", "Restore"}));
    gtk_menu_item_activate(GTK_MENU_ITEM(planTileMenuItem(menu, "Del Forever")));
    ASSERT_EQ(recorder.acted.size(), 3u);
    EXPECT_EQ(recorder.acted[2].second, PlanTileAction::deleteForever);

    GtkWidget* root = GTK_WIDGET(live.widget().gobj());
    // Press and release together count as one opening and Return as another, so exactly two
    // entries are expected. A row that opened on both halves of the click would give three.
    test::sendButtonTo(root, GDK_BUTTON_PRESS, 1);
    test::sendButtonTo(root, GDK_BUTTON_RELEASE, 1);
    test::sendKeyTo(root, GDK_KEY_Return);
    EXPECT_EQ(recorder.opened, (std::vector<std::string>{"Morning run", "Morning run"}));
    EXPECT_EQ(live.view().route, "/plan/" + uuidOf(1).toBase64Url() + "/edit");
}

// Catches a check mark that flips itself before the owner changed the selection, a selectable
// row that still offers actions, and a name that does not say what pressing it does.
TEST_F(PlanTileScreenTest, SelectionWaitsForTheOwner) {
    PlanTileRecorder recorder;
    PlanTile& tile = addTile(screenPlan(1, "Morning run"), recorder.handlers(), {.selectable = true});
    showWindow();
    GtkWidget* root = GTK_WIDGET(tile.widget().gobj());
    GtkWidget* check = test::findButton(root, "Select: Morning run");
    ASSERT_NE(check, nullptr);
    // A click on a toggle button normally flips it at once. The row has to report the click and
    // still show the old state until update() brings the new one.
    gtk_button_clicked(GTK_BUTTON(check));
    EXPECT_EQ(recorder.toggled, (std::vector<std::string>{"Morning run"}));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
    // Plays the owner's part: the selection changes in the context, and only the update carries it
    // to the row.
    context.selected = true;
    tile.update(screenPlan(1, "Morning run"), context);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
    // The same pointer is expected, so the button is renamed in place and not rebuilt, which would
    // lose its focus.
    EXPECT_EQ(test::findButton(root, "Deselect: Morning run"), check);
    g_signal_emit_by_name(tile.widget().gobj(), "popup-menu", nullptr);
    EXPECT_EQ(planTileMenuOf(tile), nullptr);
}

// Catches a row drawn in theme colours although the plan has a style colour, a closed plan not
// faded, the summary pieces missing from the row; then saves the row kinds in light and dark.
TEST_F(PlanTileScreenTest, RowsInLightAndDark) {
    AppTheme& theme = appTheme();
    PlanTileRecorder recorder;
    Plan plain = screenPlan(1, "Morning run");
    plain.model.at = "07:30";
    plain.model.tag = {"health", "outdoor"};
    StyleModel timed;
    timed.timeTaken = std::chrono::minutes(30);
    timed.reminder = true;
    plain.model.style = timed;
    PlanTile& plainTile = addTile(plain, recorder.handlers());

    // The style colour is opaque indigo, written as alpha, red, green, blue. The title on it is
    // expected to be white in both themes.
    Plan coloured = screenPlan(2, "Team meeting");
    StyleModel indigo;
    indigo.color = Color(0xFF3F51B5);
    coloured.model.style = indigo;
    coloured.model.except = TextList{"holiday"};
    PlanTile& colouredTile = addTile(coloured, recorder.handlers());

    // Bright yellow on a plan that is off. The expected background keeps the yellow but has alpha
    // 0x80, about half, and the title is black at 0x6F, 111 of 255.
    Plan pale = screenPlan(3, "Water the plants");
    StyleModel yellow;
    yellow.color = Color(0xFFFFEB3B);
    yellow.hide = true;
    pale.model.style = yellow;
    pale.model.off = true;
    PlanTile& paleTile = addTile(pale, recorder.handlers());

    Plan parent = screenPlan(4, "Trip");
    // Without a trigger of its own the plan lives by its sub-plans, and the row is expected to say
    // so. The subs name uuidOf(4), the parent's own id, as their parent.
    parent.model.trigger.clear();
    std::vector<Plan> subs;
    for (int i = 0; i < 2; ++i) {
        Plan sub = screenPlan(40 + i, i == 0 ? "Book flights" : "Pack");
        sub.link.parentId = uuidOf(4);
        subs.push_back(sub);
    }
    // withSubs returns the plan with the sub-plans, so the result has to be assigned back. It
    // feeds both the title "Trip: Book flights, Pack" and the count "2 Sub Tasks".
    parent = parent.withSubs(subs);
    parent.sync.syncStatus = SyncStatus::conflict;
    addTile(parent, recorder.handlers());

    // This row and the two sub-plan rows after it have no checks of their own; they are there for
    // the pictures. The second line of text and the dense option show how such rows are laid out.
    Plan deleted = screenPlan(5, "Old habit\nwith a second line");
    deleted.deleted = true;
    deleted.model.sleep = 2;
    addTile(deleted, recorder.handlers());
    addTile(subs[0], recorder.handlers());
    addTile(subs[1], recorder.handlers(), {.dense = true});
    showWindow();

    const auto texts = test::shownTexts(GTK_WIDGET(plainTile.widget().gobj()));
    // Each piece must equal a whole shown text, so a summary joined into one label would fail.
    for (const char* piece : {"Morning run", "every day", "30min", "07:30", "tags: health, outdoor"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), piece), texts.end()) << piece;
    // The tiles stand in the order they were added: plain 0, coloured 1, pale 2, and the parent 3.
    // A row added before it would shift this index.
    const auto parentTexts = test::shownTexts(GTK_WIDGET(tiles[3]->widget().gobj()));
    for (const char* piece : {"Trip: Book flights, Pack", "Triggered by sub-plans", "2 Sub Tasks"})
        EXPECT_NE(std::find(parentTexts.begin(), parentTexts.end(), piece), parentTexts.end()) << piece;

    for (const bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        // The condition never holds, so the loop runs for the full 150 ms and the new colours can
        // reach the widgets before they are read.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(150));
        EXPECT_EQ(test::styleColorOf(planTileStyled(GTK_WIDGET(colouredTile.widget().gobj()), "ksv-plan-tile-title"), "color"),
                  Color(0xFFFFFFFF));
        EXPECT_EQ(test::styleColorOf(planTileStyled(GTK_WIDGET(colouredTile.widget().gobj()), "ksv-plan-tile"), "background-color"),
                  Color(0xFF3F51B5));
        EXPECT_EQ(test::styleColorOf(planTileStyled(GTK_WIDGET(paleTile.widget().gobj()), "ksv-plan-tile"), "background-color"),
                  Color(0x80FFEB3B));
        EXPECT_EQ(test::styleColorOf(planTileStyled(GTK_WIDGET(paleTile.widget().gobj()), "ksv-plan-tile-title"), "color"),
                  Color(0x6F000000));
        // Without a style colour the row follows the theme.
        const Color themed = test::styleColorOf(planTileStyled(GTK_WIDGET(plainTile.widget().gobj()), "ksv-plan-tile"), "background-color");
        // The scheme is read after apply(), so the expected colour changes with each pass of the
        // loop.
        EXPECT_EQ(themed, currentColorScheme().surfaceContainer) << dark;
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", std::string("plan-tiles-") + (dark ? "dark" : "light"));
    }
    // The loop ends in dark, so light is put back for tests that run later in the same process.
    theme.apply(ThemeMode::light, 0xFF2196F3);
}
