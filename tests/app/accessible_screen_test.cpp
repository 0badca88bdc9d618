// The focus helpers of accessible.hpp on real widgets: what Tab reaches and what is drawn.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include "app/widgets/accessible.hpp"
#include "support/test_env.hpp"

namespace ksv {
namespace {

class AccessibleScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
    }
    // Entries stand for the controls: a button's own focus handling asks whether the window is
    // the active one, which a test window under a bare display never is.
    Gtk::Widget* tab(Gtk::Window& window, GtkDirectionType d) {
        g_signal_emit_by_name(window.gobj(), "move-focus", d);
        return window.get_focus();
    }
};

// A section that starts folded left its field mapped at 1x1 px, a Tab stop nobody could see;
// folded it must be neither drawn nor reached, unfolded both, folded again neither.
TEST_F(AccessibleScreenTest, AFoldedExpanderKeepsItsFieldOutOfReach) {
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Entry first, inside, last;
    Gtk::Expander more("More");
    more.set_expanded(false);
    keepFoldedChildHidden(more);
    more.add(inside);
    box.pack_start(first, Gtk::PACK_SHRINK);
    box.pack_start(more, Gtk::PACK_SHRINK);
    box.pack_start(last, Gtk::PACK_SHRINK);
    window.add(box);
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(last.gobj())); }));
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(inside.gobj()))) << "the folded field is drawn";

    first.grab_focus();
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &more);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &last);

    more.set_expanded(true);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(inside.gobj())); }));
    first.grab_focus();
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &more);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &inside);

    more.set_expanded(false);
    ASSERT_TRUE(test::spinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(inside.gobj())); }));
    first.grab_focus();
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &more);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &last);
}

// Tab stopped on each flow box wrapper, an unnamed "list item", before its chip; the chips
// alone are the stops, also one added after the helper ran, and Shift+Tab walks them back.
TEST_F(AccessibleScreenTest, FlowBoxChipsAreTheOnlyStops) {
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 4);
    Gtk::Entry first, chipA, chipB, last;
    Gtk::FlowBox chips;
    chips.set_selection_mode(Gtk::SELECTION_NONE);
    chips.add(chipA);
    passFocusToFlowBoxControls(chips);
    chips.add(chipB);
    box.pack_start(first, Gtk::PACK_SHRINK);
    box.pack_start(chips, Gtk::PACK_SHRINK);
    box.pack_start(last, Gtk::PACK_SHRINK);
    window.add(box);
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(last.gobj())); }));
    for (Gtk::Widget* chip : {&chipA, &chipB})
        EXPECT_FALSE(gtk_widget_get_can_focus(gtk_widget_get_parent(GTK_WIDGET(chip->gobj()))));

    first.grab_focus();
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &chipA);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &chipB);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_FORWARD), &last);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_BACKWARD), &chipB);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_BACKWARD), &chipA);
    EXPECT_EQ(tab(window, GTK_DIR_TAB_BACKWARD), &first);
}

}  // namespace
}  // namespace ksv
