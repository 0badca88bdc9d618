// The wheel picker, the number stepper and the labelled text field in a real window: the wheel
// follows the keyboard, a tap and a scroll that comes to rest between entries (it snaps), and a
// rebuild with a new initial index, and a screen reader reads and sets it as a spin button; the stepper offers only the buttons that do something and
// reports its steps; the text field reports every change whole and not the owner's own.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>

#include <memory>

#include "app/widget_tree.hpp"
#include "app/widgets/labeled_text_field.hpp"
#include "app/widgets/number_stepper_tile.hpp"
#include "app/widgets/wheel_picker.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"

using namespace ksv;

namespace {

void wheelSettle(int ms) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    test::spinUntil([&] { return g_get_monotonic_time() >= until; });
}

GtkAdjustment* wheelAdjustment(GtkWidget* wheel) {
    GtkWidget* scroller = test::findWidget(wheel, [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    return scroller ? gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)) : nullptr;
}

class SharedRowsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
        Gtk::Main::init_gtkmm_internals();
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 420, 400);
        column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
    }
    void TearDown() override {
        if (window) {
            gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
            gtk_widget_destroy(window);
        }
    }
    void showWindow() {
        column->show();
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
        wheelSettle(100);
    }
    GtkWidget* window = nullptr;
    std::unique_ptr<Gtk::Box> column;
};

}  // namespace

// Catches keys that move the wheel without telling the owner, a step past the ends, a tap that
// does not select, a scroll left between two entries (no snap) and a rebuild that ignores a new
// initial index or jumps on an unchanged one.
TEST_F(SharedRowsScreenTest, WheelFollowsKeysTapsAndScrolls) {
    std::vector<int> reported;
    WheelPicker wheel({.items = {"a", "b", "c", "d", "e", "f"},
                       .initialIndex = 2,
                       .onSelected = [&](int i) { reported.push_back(i); },
                       .width = 80,
                       .height = 96,
                       .itemExtent = 32,
                       .accessibleName = "Letters"});
    column->pack_start(wheel.widget(), Gtk::PACK_SHRINK);
    showWindow();
    GtkWidget* root = GTK_WIDGET(wheel.widget().gobj());
    GtkAdjustment* adjustment = wheelAdjustment(root);
    ASSERT_NE(adjustment, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_adjustment_get_value(adjustment) == 64; }, std::chrono::seconds(3)))
        << gtk_adjustment_get_value(adjustment);
    EXPECT_EQ(test::accessibleNameOf(root), "Letters");

    // Up goes on to the next entry, the higher value a screen reader hears.
    test::sendKeyTo(root, GDK_KEY_Up);
    test::sendKeyTo(root, GDK_KEY_Down);
    test::sendKeyTo(root, GDK_KEY_Down);
    test::sendKeyTo(root, GDK_KEY_Home);
    test::sendKeyTo(root, GDK_KEY_Down);  // already at the top: nothing to report
    test::sendKeyTo(root, GDK_KEY_End);
    EXPECT_EQ(reported, (std::vector<int>{3, 2, 1, 0, 5}));
    EXPECT_EQ(gtk_adjustment_get_value(adjustment), 160);

    // A scroll that stops between two entries snaps to the nearer one.
    reported.clear();
    gtk_adjustment_set_value(adjustment, 32 * 1.4);
    ASSERT_TRUE(test::spinUntil([&] { return !reported.empty(); }, std::chrono::seconds(3)));
    EXPECT_EQ(reported, (std::vector<int>{1}));
    EXPECT_EQ(gtk_adjustment_get_value(adjustment), 32);
    EXPECT_EQ(wheel.selected(), 1);

    // A tap on an entry brings it to the middle.
    reported.clear();
    GtkWidget* d = test::findWidget(root, [](GtkWidget* w) {
        GtkWidget* child = GTK_IS_EVENT_BOX(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        return child && GTK_IS_LABEL(child) && std::string(gtk_label_get_text(GTK_LABEL(child))) == "d";
    });
    ASSERT_NE(d, nullptr);
    test::sendButtonTo(d, GDK_BUTTON_PRESS, 1);
    EXPECT_EQ(reported, (std::vector<int>{3}));

    // Rebuilt with the same initial index it stays; with a new one it jumps, without reporting.
    reported.clear();
    wheel.update({"a", "b", "c", "d", "e", "f"}, 2);
    wheelSettle(50);
    EXPECT_EQ(wheel.selected(), 3);
    wheel.update({"a", "b", "c", "d", "e", "f"}, 4);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_adjustment_get_value(adjustment) == 128; }, std::chrono::seconds(3)));
    EXPECT_EQ(wheel.selected(), 4);
    wheelSettle(200);
    EXPECT_TRUE(reported.empty());
}

// Catches a wheel a screen reader meets as a bare panel without a value, a value left behind when
// the keys move the wheel (or a move that is not announced), and a value set through the
// accessibility interface that moves nothing or is kept from the owner.
TEST_F(SharedRowsScreenTest, WheelSaysItsValueAndRange) {
    std::vector<int> reported;
    std::vector<std::string> items;
    for (int i = 1; i <= 30; ++i) items.push_back(std::to_string(i));
    WheelPicker wheel({.items = items,
                       .initialIndex = 4,
                       .onSelected = [&](int i) { reported.push_back(i); },
                       .accessibleName = "Interval"});
    column->pack_start(wheel.widget(), Gtk::PACK_SHRINK);
    showWindow();
    GtkWidget* root = GTK_WIDGET(wheel.widget().gobj());
    AtkObject* accessible = gtk_widget_get_accessible(root);
    EXPECT_EQ(test::accessibleNameOf(root), "Interval");
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_SPIN_BUTTON);
    ASSERT_TRUE(ATK_IS_VALUE(accessible));
    const auto valueNow = [&] {
        gdouble value = -1;
        gchar* text = nullptr;
        atk_value_get_value_and_text(ATK_VALUE(accessible), &value, &text);
        std::pair<double, std::string> out{value, text ? text : ""};
        g_free(text);
        return out;
    };
    EXPECT_EQ(valueNow(), (std::pair<double, std::string>{5, "5"}));
    AtkRange* range = atk_value_get_range(ATK_VALUE(accessible));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(atk_range_get_lower_limit(range), 1);
    EXPECT_EQ(atk_range_get_upper_limit(range), 30);
    atk_range_free(range);

    int announced = 0;
    const gulong handler = g_signal_connect_swapped(accessible, "notify::accessible-value",
                                                    G_CALLBACK(+[](int* n) { ++*n; }), &announced);
    test::sendKeyTo(root, GDK_KEY_Up);
    EXPECT_EQ(valueNow(), (std::pair<double, std::string>{6, "6"}));
    EXPECT_EQ(announced, 1);

    atk_value_set_value(ATK_VALUE(accessible), 12);
    EXPECT_EQ(wheel.selected(), 11);
    EXPECT_EQ(valueNow(), (std::pair<double, std::string>{12, "12"}));
    EXPECT_EQ(reported, (std::vector<int>{5, 11}));
    EXPECT_EQ(announced, 2);
    g_signal_handler_disconnect(accessible, handler);
}

// Catches a Decrease offered at 1 (the value would reach 0), a Reset without a value, steps
// reported with the wrong sign, and a row that changes its own value instead of waiting for the
// owner.
TEST_F(SharedRowsScreenTest, StepperOffersOnlyUsefulButtons) {
    std::vector<std::optional<int>> steps;
    NumberStepperTile tile({.iconName = "zoom-original-symbolic",
                            .title = "Max Count",
                            .value = std::nullopt,
                            .noneLabel = "No limit",
                            .onStep = [&](std::optional<int> s) { steps.push_back(s); }});
    column->pack_start(tile.widget(), Gtk::PACK_SHRINK);
    showWindow();
    GtkWidget* root = GTK_WIDGET(tile.widget().gobj());
    const auto shown = [&](const char* name) { return test::findButton(root, std::string(name) + " Max Count") != nullptr; };
    const auto texts = [&] { return test::shownTexts(root); };
    struct Case {
        std::optional<std::int64_t> value;
        const char* secondLine;
        bool reset, decrease;
    };
    const Case cases[] = {{std::nullopt, "No limit", false, false}, {1, "1", true, false}, {2, "2", true, true}, {40, "40", true, true}};
    for (const Case& c : cases) {
        tile.set(c.value);
        EXPECT_EQ(texts(), (std::vector<std::string>{"Max Count", c.secondLine})) << c.secondLine;
        EXPECT_EQ(shown("Reset"), c.reset) << c.secondLine;
        EXPECT_EQ(shown("Decrease"), c.decrease) << c.secondLine;
        EXPECT_TRUE(shown("Increase")) << c.secondLine;
    }
    GtkWidget* increase = test::findButton(root, "Increase Max Count");
    ASSERT_NE(increase, nullptr);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(increase), "Increase");
    gtk_button_clicked(GTK_BUTTON(increase));
    gtk_button_clicked(GTK_BUTTON(test::findButton(root, "Decrease Max Count")));
    gtk_button_clicked(GTK_BUTTON(test::findButton(root, "Reset Max Count")));
    EXPECT_EQ(steps, (std::vector<std::optional<int>>{1, -1, std::nullopt}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Max Count", "40"}));
}

// Catches a field that reports the owner's own setText (a loop through the controller), reports
// only part of the text, or has no name to be found by.
TEST_F(SharedRowsScreenTest, TextFieldReportsTheWholeText) {
    std::vector<std::string> changes;
    LabeledTextField field({.text = "7", .label = "Every", .hint = "days", .onChanged = [&](const std::string& t) {
                                changes.push_back(t);
                            }});
    column->pack_start(field.widget(), Gtk::PACK_SHRINK);
    showWindow();
    GtkWidget* entry = test::findEntry(GTK_WIDGET(field.widget().gobj()), "Every");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "days");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "7");
    gint position = 1;
    gtk_editable_insert_text(GTK_EDITABLE(entry), "5", 1, &position);
    EXPECT_EQ(changes, (std::vector<std::string>{"75"}));
    field.setText("3");
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(field.text(), "3");
}
