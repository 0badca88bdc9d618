// The focus rules in a real window under the test display: Tab and Shift+Tab leave a text view
// instead of typing a tab, a container walks its children in the order it is given, an area that
// keeps the focus comes round at its ends and lets nothing outside take it, the first control
// of an area is its first one whatever held the focus before, a row that leaves its list (a
// sub-item card's too) hands the focus to a neighbour, the list's header or its add control, and
// a menu opened from the keyboard starts on its first item.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "app/widgets/focus_rules.hpp"
#include "app/widgets/sub_item_card.hpp"
#include "model/uuid.hpp"
#include "platform/event_loop.hpp"

using namespace ksv;

namespace {

// A key as the keyboard sends it: to the window, which hands it to the focused control.
void keyToWindow(Gtk::Window& window, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EventLoop::instance().runUntilIdle();
}

void moveFocus(Gtk::Window& window, GtkDirectionType direction) {
    g_signal_emit_by_name(window.gobj(), "move-focus", direction);
    EventLoop::instance().runUntilIdle();
}

// The window becomes the active one, as the window manager's focus makes it: a control then
// has the focus (not only is the window's focus widget), as a user's window has.
void activate(Gtk::Window& window) {
    window.show_all();
    EventLoop::instance().runUntilIdle();
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    ev->focus_change.send_event = TRUE;
    ev->focus_change.in = TRUE;
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EventLoop::instance().runUntilIdle();
}

// A popup does not open while a neighbour's window on the shared display holds the pointer's
// grab: it is opened again a few times before the test gives up. What is checked once it is open
// is the same on any try.
bool opens(Gtk::Menu& menu, const std::function<void()>& open) {
    for (int attempt = 0; attempt < 10 && !menu.get_mapped(); ++attempt) {
        if (attempt > 0) {
            g_usleep(100000);
            EventLoop::instance().runUntilIdle();
        }
        open();
        EventLoop::instance().runUntilIdle();
    }
    return menu.get_mapped();
}

std::string focusName(Gtk::Window& window) {
    Gtk::Widget* focus = window.get_focus();
    return focus ? std::string(focus->get_name()) : "(none)";
}

Gtk::Button* namedButton(const char* name) {
    auto* b = Gtk::manage(new Gtk::Button(name));
    b->set_name(name);
    return b;
}

class FocusRulesScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
    }
};

}  // namespace

// Catches a text view that types a tab character on Tab (or Shift+Tab) and so keeps the keyboard
// in the field, in a window whose text views were made anywhere.
TEST_F(FocusRulesScreen, TabAndShiftTabLeaveATextView) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::TextView text;
    text.set_name("text");
    text.set_accepts_tab(true);  // the toolkit's default: the rule must not rely on each view
    column.pack_start(*namedButton("before"), Gtk::PACK_SHRINK);
    column.pack_start(text, Gtk::PACK_SHRINK);
    column.pack_start(*namedButton("after"), Gtk::PACK_SHRINK);
    window.add(column);
    applyWindowFocusRules(window);
    applyWindowFocusRules(window);  // a second call adds nothing
    activate(window);

    struct Case {
        guint key;
        GdkModifierType state;
        const char* lands;
    } cases[] = {{GDK_KEY_Tab, GdkModifierType(0), "after"},
                 {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, "before"},
                 {GDK_KEY_KP_Tab, GdkModifierType(0), "after"}};
    for (const Case& c : cases) {
        text.grab_focus();
        text.get_buffer()->set_text("Buy milk\nand eggs");
        keyToWindow(window, c.key, c.state);
        EXPECT_EQ(focusName(window), c.lands) << c.key;
        EXPECT_EQ(text.get_buffer()->get_text().raw(), "Buy milk\nand eggs") << c.key;
    }
}

// Catches a container that walks its children by their places on screen although it was given
// an order (a sheet's text before the bar above it), and one that loses the arrows' own walk.
TEST_F(FocusRulesScreen, ATabOrderWalksTheGivenOrderBothWays) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Box bar(Gtk::ORIENTATION_HORIZONTAL, 4);
    Gtk::Button* cancel = namedButton("cancel");
    Gtk::Button* add = namedButton("add");
    bar.pack_start(*cancel, Gtk::PACK_SHRINK);
    bar.pack_end(*add, Gtk::PACK_SHRINK);
    Gtk::Entry text;
    text.set_name("text");
    Gtk::Button* option = namedButton("option");
    column.pack_start(bar, Gtk::PACK_SHRINK);
    column.pack_start(text, Gtk::PACK_SHRINK);
    column.pack_start(*option, Gtk::PACK_SHRINK);
    window.add(column);
    setTabOrder(bar, {add, cancel});
    setTabOrder(column, {&text, &bar, option});
    activate(window);

    text.grab_focus();
    std::vector<std::string> forward;
    for (int i = 0; i < 3; ++i) {
        moveFocus(window, GTK_DIR_TAB_FORWARD);
        forward.push_back(focusName(window));
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"add", "cancel", "option"}));
    std::vector<std::string> backward;
    for (int i = 0; i < 3; ++i) {
        moveFocus(window, GTK_DIR_TAB_BACKWARD);
        backward.push_back(focusName(window));
    }
    EXPECT_EQ(backward, (std::vector<std::string>{"cancel", "add", "text"}));
    // A hidden child is passed over.
    add->hide();
    text.grab_focus();
    moveFocus(window, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focusName(window), "cancel");
    // Arrows keep the places on screen: Down from the bar goes to the field under it.
    cancel->grab_focus();
    moveFocus(window, GTK_DIR_DOWN);
    EXPECT_EQ(focusName(window), "text");
}

// Catches an open drawer that lets Tab or an arrow take the focus to the dimmed page behind it,
// one that does not take a focus left outside it, and a closed one that still holds it.
TEST_F(FocusRulesScreen, AnAreaThatKeepsTheFocusComesRoundAndLetsNothingOut) {
    Gtk::Window window;
    Gtk::Overlay outer;
    Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Button* pageButton = namedButton("page");
    page.pack_start(*pageButton, Gtk::PACK_SHRINK);
    page.pack_start(*namedButton("page-end"), Gtk::PACK_SHRINK);
    Gtk::Box drawer(Gtk::ORIENTATION_VERTICAL, 4);
    drawer.set_halign(Gtk::ALIGN_END);
    drawer.set_valign(Gtk::ALIGN_START);
    Gtk::Button* card = namedButton("card");
    Gtk::Button* last = namedButton("last");
    drawer.pack_start(*card, Gtk::PACK_SHRINK);
    drawer.pack_start(*namedButton("middle"), Gtk::PACK_SHRINK);
    drawer.pack_start(*last, Gtk::PACK_SHRINK);
    outer.add(page);
    outer.add_overlay(drawer);
    window.add(outer);
    bool open = true;
    keepFocusInside(outer, drawer, [&open] { return open; });
    activate(window);

    last->grab_focus();
    moveFocus(window, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focusName(window), "card") << "Tab past the last control comes round";
    moveFocus(window, GTK_DIR_TAB_BACKWARD);
    EXPECT_EQ(focusName(window), "last") << "Shift+Tab before the first comes round";
    card->grab_focus();
    moveFocus(window, GTK_DIR_UP);
    EXPECT_EQ(focusName(window), "card") << "Up from the first control stays";
    moveFocus(window, GTK_DIR_LEFT);
    EXPECT_EQ(focusName(window), "card") << "Left from the drawer stays";
    pageButton->grab_focus();
    moveFocus(window, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focusName(window), "card") << "a focus outside comes in";

    open = false;
    last->grab_focus();
    moveFocus(window, GTK_DIR_TAB_FORWARD);
    EXPECT_EQ(focusName(window), "page") << "a closed drawer held the focus";
}

// Catches a first-control walk that starts after the control that last held the focus (the
// containers remember it), and a lost focus that is not seen as lost.
TEST_F(FocusRulesScreen, TheFirstControlIsTheFirstWhateverHeldTheFocus) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Box inner(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Label heading("Title");
    Gtk::Button* first = namedButton("first");
    Gtk::Button* second = namedButton("second");
    inner.pack_start(*first, Gtk::PACK_SHRINK);
    inner.pack_start(*second, Gtk::PACK_SHRINK);
    column.pack_start(heading, Gtk::PACK_SHRINK);
    column.pack_start(inner, Gtk::PACK_SHRINK);
    window.add(column);
    activate(window);

    second->grab_focus();
    EXPECT_FALSE(focusLost(window));
    EXPECT_TRUE(holdsFocus(inner));
    second->hide();
    EXPECT_TRUE(focusLost(window)) << "the focused control went";
    second->show();
    second->grab_focus();
    window.unset_focus();
    EXPECT_TRUE(focusLost(window));
    EXPECT_FALSE(holdsFocus(inner));
    ASSERT_TRUE(focusFirstControl(column));
    EXPECT_EQ(focusName(window), "first");
    // An area with nothing to focus says so and leaves the focus alone.
    EXPECT_FALSE(focusFirstControl(heading));
    EXPECT_EQ(focusName(window), "first");
}

// Catches a sheet whose first Tab from its text, focused before the sheet showed, stays in the
// text, and a walk that never leaves the title bar's buttons for the body's options: the add
// sheet's shape, a text view in a scroller under a hint, its bar the dialog's title bar.
TEST_F(FocusRulesScreen, TheFirstTabInADialogLeavesItsText) {
    Gtk::Dialog dialog;
    Gtk::HeaderBar bar;
    Gtk::Button* cancel = namedButton("cancel");
    Gtk::Button* add = namedButton("add");
    bar.pack_start(*cancel);
    bar.pack_end(*add);
    dialog.set_titlebar(bar);
    auto& content = *dialog.get_content_area();
    Gtk::Overlay overlay;
    Gtk::ScrolledWindow scroller;
    Gtk::TextView text;
    text.set_name("text");
    Gtk::Label hint("What needs to be done?");
    scroller.add(text);
    overlay.add(scroller);
    overlay.add_overlay(hint);
    Gtk::Button* option = namedButton("option");
    content.pack_start(overlay, Gtk::PACK_SHRINK);
    content.pack_start(*option, Gtk::PACK_SHRINK);
    setTabOrder(bar, {add, cancel});
    setTabOrder(dialog, {&overlay, &bar, option});
    applyWindowFocusRules(dialog);
    bar.show_all();
    content.show_all();
    dialog.set_focus(text);
    activate(dialog);
    ASSERT_EQ(focusName(dialog), "text");
    keyToWindow(dialog, GDK_KEY_Tab);
    EXPECT_EQ(focusName(dialog), "add");
    EXPECT_EQ(text.get_buffer()->get_text().raw(), "");
    // Further on as the window's Tab moves it (a key sent to a title bar's button does not reach
    // the window's bindings under a bare X server without a window manager).
    const char* forward[] = {"cancel", "option", "text"};
    for (const char* expected : forward) {
        moveFocus(dialog, GTK_DIR_TAB_FORWARD);
        EXPECT_EQ(focusName(dialog), expected);
    }
    const char* backward[] = {"option", "cancel", "add", "text"};
    for (const char* expected : backward) {
        moveFocus(dialog, GTK_DIR_TAB_BACKWARD);
        EXPECT_EQ(focusName(dialog), expected);
    }
}

// Catches a leaving row that hands the focus to the wrong neighbour: past the next rows that
// leave with it, to the previous one only when none after it stays, and to none (the list's
// header or add control) only when no row stays.
TEST(RowTakingFocus, TheNextRowThatStaysElseThePreviousElseNone) {
    struct Case {
        const char* what;
        std::vector<bool> stays;  // of the list as it was, the leaving row's own place false
        std::size_t leaving;
        std::optional<std::size_t> takes;
    } cases[] = {
        {"a middle row: the next", {true, false, true}, 1, 2},
        {"the first row: the next", {false, true, true}, 0, 1},
        {"the last row: the previous", {true, true, false}, 2, 1},
        {"the next leaves too: the one after it", {true, false, false, true}, 1, 3},
        {"all after leave: the nearest before", {true, true, false, false, false}, 2, 1},
        {"the one before leaves too: the one before it", {true, false, false}, 2, 0},
        {"the only row", {false}, 0, std::nullopt},
        {"every row leaves", {false, false, false}, 1, std::nullopt},
        {"a place past the end", {true, true}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto stays = [&](std::size_t i) { return c.stays.at(i); };
        EXPECT_EQ(rowTakingFocus(c.stays.size(), c.leaving, stays), c.takes) << c.what;
    }
}

// Catches a focus that goes to the page's first control (the drawer button) when a list's row
// leaves: it goes to the row given, else to the header's control when one shows, else to the add
// control; with nothing to take it, it stays where it was.
TEST_F(FocusRulesScreen, ALeavingRowHandsTheFocusToItsListNotToThePage) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Button* drawer = namedButton("drawer");
    Gtk::ListBox list;
    Gtk::ListBoxRow rows[2];
    Gtk::Label texts[2] = {Gtk::Label("Morning run"), Gtk::Label("Call the bank")};
    for (int i = 0; i < 2; ++i) {
        rows[i].add(texts[i]);
        rows[i].set_name(i == 0 ? "row-0" : "row-1");
        list.add(rows[i]);
    }
    Gtk::Box header(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Label count("2 Tasks");
    Gtk::Button* nextDay = namedButton("next-day");
    header.pack_start(count, Gtk::PACK_SHRINK);
    header.pack_start(*nextDay, Gtk::PACK_SHRINK);
    Gtk::Button* add = namedButton("add");
    column.pack_start(*drawer, Gtk::PACK_SHRINK);
    column.pack_start(list, Gtk::PACK_SHRINK);
    column.pack_start(header, Gtk::PACK_SHRINK);
    column.pack_start(*add, Gtk::PACK_SHRINK);
    window.add(column);
    activate(window);

    rows[0].grab_focus();
    list.remove(rows[0]);
    ASSERT_TRUE(handFocusOn(&rows[1], {&header, add}));
    EXPECT_EQ(focusName(window), "row-1");

    list.remove(rows[1]);
    ASSERT_TRUE(handFocusOn(nullptr, {&header, add}));
    EXPECT_EQ(focusName(window), "next-day") << "no row left: the header's control";

    nextDay->hide();
    EXPECT_TRUE(handFocusOn(nullptr, {&header, add}));
    EXPECT_EQ(focusName(window), "add") << "a header with nothing to focus: the add control";

    // A row that cannot take the focus any more (gone from the window) passes it on too.
    drawer->grab_focus();
    EXPECT_TRUE(handFocusOn(&rows[0], {nullptr, &header, add}));
    EXPECT_EQ(focusName(window), "add");

    // Nothing of the list's to take it: the focus is left where it is.
    add->hide();
    nextDay->show();
    nextDay->set_sensitive(false);
    rows[1].set_can_focus(false);
    list.add(rows[1]);
    rows[1].show_all();
    drawer->grab_focus();
    EXPECT_FALSE(handFocusOn(&rows[1], {&header, add}));
    EXPECT_EQ(focusName(window), "drawer");
}

// Catches a menu opened from the keyboard that starts with nothing selected (a screen reader
// then says nothing until Down), one that starts on an item that cannot be used, and a menu opened
// by the pointer (a secondary click, or a "More" button clicked) that selects an item by itself.
TEST_F(FocusRulesScreen, AMenuOpenedFromTheKeyboardStartsOnItsFirstItem) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::EventBox row;
    Gtk::Label text("Write the report");
    row.add(text);
    row.set_can_focus(true);
    row.set_name("row");
    row.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
    column.pack_start(row, Gtk::PACK_SHRINK);
    window.add(column);
    Gtk::Menu menu;
    Gtk::MenuItem unusable("Edit Category"), first("Tomorrow"), last("Abandon");
    unusable.set_sensitive(false);
    for (Gtk::MenuItem* item : {&unusable, &first, &last}) menu.append(*item);
    menu.show_all();
    activate(window);

    const auto selected = [&]() -> std::string {
        Gtk::Widget* item = menu.get_selected_item();
        return item ? std::string(static_cast<Gtk::MenuItem*>(item)->get_label()) : "(none)";
    };
    const auto close = [&] {
        menu.popdown();
        EventLoop::instance().runUntilIdle();
    };
    // What the row's handlers open: below the row from a key or a click, at the pointer for a
    // secondary click.
    row.signal_key_press_event().connect([&](GdkEventKey* e) {
        if (e->keyval != GDK_KEY_Menu) return false;
        popupMenu(menu, row, nullptr);
        return true;
    });
    row.signal_button_release_event().connect([&](GdkEventButton* e) {
        if (e->button != 1) return false;
        popupMenu(menu, row, nullptr, MenuAlign::end);
        return true;
    });
    const auto buttonEvent = [&](GdkEventType type, guint button) {
        GdkEvent* ev = gdk_event_new(type);
        ev->button.window = GDK_WINDOW(g_object_ref(row.get_window()->gobj()));
        ev->button.send_event = TRUE;
        ev->button.time = GDK_CURRENT_TIME;
        ev->button.button = button;
        ev->button.x = 4;
        ev->button.y = 4;
        gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        return ev;
    };

    // A screen reader's action: no event at all.
    ASSERT_TRUE(opens(menu, [&] { popupMenu(menu, row, nullptr); })) << "the menu did not open";
    EXPECT_EQ(selected(), "Tomorrow") << "the first item that can be used";
    close();

    row.grab_focus();
    ASSERT_TRUE(opens(menu, [&] { keyToWindow(window, GDK_KEY_Menu); })) << "the Menu key opened nothing";
    EXPECT_EQ(selected(), "Tomorrow");
    close();

    ASSERT_TRUE(opens(menu, [&] {
        GdkEvent* release = buttonEvent(GDK_BUTTON_RELEASE, 1);
        gtk_main_do_event(release);
        gdk_event_free(release);
    })) << "the click opened nothing";
    EXPECT_EQ(selected(), "(none)") << "a click";
    close();

    ASSERT_TRUE(opens(menu, [&] {
        GdkEvent* secondary = buttonEvent(GDK_BUTTON_PRESS, 3);
        popupMenu(menu, row, secondary);
        gdk_event_free(secondary);
    })) << "the secondary click opened nothing";
    EXPECT_EQ(selected(), "(none)") << "a secondary click";
    close();
}

// Catches a keyboard-opened menu that starts on Delete (Shift+F10, Enter then deletes at once), a
// destructive item listed before the safe ones, and destructive items that lose their order.
TEST_F(FocusRulesScreen, AMenuListsWhatDestroysLastAndNeverStartsOnIt) {
    Gtk::Window window;
    Gtk::Button anchor("Plan row");
    window.add(anchor);
    activate(window);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> items;  // label, destructive
        std::vector<std::string> order;
        std::string selected;
    };
    const Case cases[] = {
        {"a live plan's row", {{"Delete", true}, {"Copy", false}}, {"Copy", "Delete"}, "Copy"},
        {"a trashed plan's row", {{"Del Forever", true}, {"Restore", false}}, {"Restore", "Del Forever"}, "Restore"},
        {"two destructive among safe ones",
         {{"Cancel", true}, {"Tomorrow", false}, {"Abandon", true}, {"Materialize", false}},
         {"Tomorrow", "Materialize", "Cancel", "Abandon"},
         "Tomorrow"},
        {"destructive items alone", {{"Clear", true}}, {"Clear"}, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gtk::Menu menu;
        for (const auto& [label, destructive] : c.items) {
            auto* item = Gtk::make_managed<Gtk::MenuItem>(label);
            if (destructive) markDestructive(*item);
            menu.append(*item);
        }
        menu.show_all();
        ASSERT_TRUE(opens(menu, [&] { popupMenu(menu, anchor, nullptr); })) << "the menu did not open";
        std::vector<std::string> order;
        for (Gtk::Widget* child : menu.get_children())
            order.emplace_back(static_cast<Gtk::MenuItem*>(child)->get_label());
        EXPECT_EQ(order, c.order);
        Gtk::Widget* selected = menu.get_selected_item();
        EXPECT_EQ(selected ? std::string(static_cast<Gtk::MenuItem*>(selected)->get_label()) : "(none)", c.selected);
        menu.popdown();
        EventLoop::instance().runUntilIdle();
    }
}

// Catches a sub-item card (an edit page's sub-plans or sub-tasks) whose focused row goes and
// leaves the focus to fall to the top of the page: the next row takes it, else the previous one.
TEST_F(FocusRulesScreen, ASubItemCardHandsTheFocusOnWhenItsRowGoes) {
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Button* first = namedButton("page-first");
    Gtk::Button tiles[3];
    const char* names[3] = {"Stretch", "Read a chapter", "Water the plants"};
    std::vector<SubItemCardRow> all;
    for (int i = 0; i < 3; ++i) {
        tiles[i].set_label(names[i]);
        tiles[i].set_name(names[i]);
        all.push_back({Uuid::generate(), &tiles[i]});
    }
    SubItemCard card("ksv-test-row", 40);
    column.pack_start(*first, Gtk::PACK_SHRINK);
    column.pack_start(card.widget(), Gtk::PACK_SHRINK);
    window.add(column);
    card.setRows(all, 160);
    activate(window);

    tiles[1].grab_focus();
    card.setRows({all[0], all[2]}, 120);
    EXPECT_EQ(focusName(window), "Water the plants") << "a middle row: the next";
    card.setRows({all[0]}, 40);
    EXPECT_EQ(focusName(window), "Stretch") << "the last row: the previous";
    column.remove(card.widget());
}

// Catches a card whose last row goes and takes the focus down with it (the card hides with its
// add button), leaving it to fall to the top of the form: the owner's add row takes it, shown
// only once the owner hears the new count after the card has its rows; while that row is not
// offered, the section's header.
TEST_F(FocusRulesScreen, ASubItemCardsLastRowHandsTheFocusToTheOwnersAddControl) {
    for (const bool addRowOffered : {true, false}) {
        SCOPED_TRACE(addRowOffered ? "the add row comes back" : "no add row");
        Gtk::Window window;
        Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 4);
        Gtk::Button* first = namedButton("page-first");
        Gtk::Button* header = namedButton("section-header");
        Gtk::Button* addRow = namedButton("add-sub-item");
        addRow->set_no_show_all(true);
        Gtk::Button tile("Stretch");
        tile.set_name("Stretch");
        const SubItemCardRow only{Uuid::generate(), &tile};
        SubItemCard card("ksv-test-row", 40);
        card.setFocusWhenHidden({addRow, header});
        column.pack_start(*first, Gtk::PACK_SHRINK);
        column.pack_start(*header, Gtk::PACK_SHRINK);
        column.pack_start(*addRow, Gtk::PACK_SHRINK);
        column.pack_start(card.widget(), Gtk::PACK_SHRINK);
        window.add(column);
        card.setRows({only}, 40);
        activate(window);

        tile.grab_focus();
        card.setRows({}, 0);
        // As an owner does: it shows its add row after the card, when it hears the count.
        addRow->set_visible(addRowOffered);
        EventLoop::instance().runUntilIdle();
        EXPECT_FALSE(card.widget().get_visible());
        EXPECT_EQ(focusName(window), addRowOffered ? "add-sub-item" : "section-header");
        column.remove(card.widget());
    }
}
