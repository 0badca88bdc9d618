// The plan controls in a real window: closed at first; the switch asks the owner and shows the
// stored state until the owner answers; its title and second line follow off; the steppers
// report their steps; the condition lists show the owner's entries.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <memory>

#include "app/widget_tree.hpp"
#include "plans/plan_controls_section.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "app/theme/app_theme.hpp"

using namespace ksv;

namespace {

// Looks for one whole text, not a part of one, and collects the texts anew on each call, so it can
// be asked again after every set().
bool controlsShow(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// Catches a switch that flips itself before the owner stored the change, a title or second line
// that does not follow off, steppers wired to the wrong handler, and condition chips that do not
// follow set().
TEST(PlanControlsSectionScreenTest, ReportsToTheOwnerAndShowsItsValues) {
    // gtk_init_check returns false where gtk_init would end the process, so a run with no display
    // fails this one test with a message.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    // GTK was started through its C call and no Gtk::Main exists, so gtkmm's type tables must be
    // set up here before the section builds its widgets.
    Gtk::Main::init_gtkmm_internals();
    AppLocalizations::setCurrent(Language::en);
    // Declared before the section because its handlers hold references to these.
    int toggles = 0;
    std::vector<std::optional<int>> maxSteps, sleepSteps;
    // The handlers only record. None calls set(), so the section's values stay as they were until
    // the test plays the owner's answer.
    PlanControlsSection section({}, {.toggleOff = [&] { ++toggles; },
                                     .adjustMaxCount = [&](std::optional<int> s) { maxSteps.push_back(s); },
                                     .adjustSleep = [&](std::optional<int> s) { sleepSteps.push_back(s); },
                                     .addCondition = {},
                                     .removeCondition = {},
                                     .planTags = {}});
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 760);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(section.widget().gobj()));
    // Shows the window alone; gtk_widget_show_all would also reveal any child the section keeps
    // hidden.
    gtk_widget_show(window);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    GtkWidget* root = GTK_WIDGET(section.widget().gobj());
    ASSERT_TRUE(GTK_IS_EXPANDER(root));
    EXPECT_FALSE(gtk_expander_get_expanded(GTK_EXPANDER(root)));
    gtk_expander_set_expanded(GTK_EXPANDER(root), TRUE);
    ASSERT_TRUE(test::spinUntil([&] { return controlsShow(root, "Max Count"); }, std::chrono::seconds(3)));
    EXPECT_TRUE(controlsShow(root, "Enabled"));
    EXPECT_FALSE(controlsShow(root, "Plan will not execute"));
    EXPECT_TRUE(controlsShow(root, "No limit"));
    EXPECT_TRUE(controlsShow(root, "No sleep"));

    GtkWidget* toggle = test::findWidget(root, [](GtkWidget* w) { return GTK_IS_SWITCH(w); });
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(toggle)));
    // The handler runs inside this call, so the count is 1 before the main loop turns again.
    gtk_switch_set_active(GTK_SWITCH(toggle), FALSE);
    EXPECT_EQ(toggles, 1);
    // No owner stored the change, so the switch must go back to on by itself, and that return must
    // not count as a second toggle.
    ASSERT_TRUE(test::spinUntil([&] { return gtk_switch_get_active(GTK_SWITCH(toggle)) != 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(toggles, 1);
    PlanControlsValues closed;
    closed.off = true;
    closed.maxCount = 2;
    closed.stopIf = {"rain"};
    section.set(closed);
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(toggle)));
    EXPECT_TRUE(controlsShow(root, "Disabled"));
    EXPECT_TRUE(controlsShow(root, "Plan will not execute"));
    EXPECT_TRUE(controlsShow(root, "rain"));

    // With a max count of 2 the handler gets the step -1, not the new value 1. Sleep was never set
    // and the recorded step changes nothing, so no reset button for it may appear.
    gtk_button_clicked(GTK_BUTTON(test::findButton(root, "Decrease Max Count")));
    gtk_button_clicked(GTK_BUTTON(test::findButton(root, "Increase Sleep")));
    EXPECT_EQ(maxSteps, (std::vector<std::optional<int>>{-1}));
    EXPECT_EQ(sleepSteps, (std::vector<std::optional<int>>{1}));
    EXPECT_EQ(test::findButton(root, "Reset Sleep"), nullptr);

    section.set(PlanControlsValues{});
    EXPECT_TRUE(controlsShow(root, "Enabled"));
    EXPECT_FALSE(controlsShow(root, "rain"));
    for (const bool dark : {false, true}) {
        PlanControlsValues shown;
        shown.off = dark;
        shown.maxCount = 3;
        shown.sleep = 1;
        shown.delayIf = {"busy"};
        shown.stopIf = {"rain", "holiday"};
        section.set(shown);
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        // The condition is never true, so this just runs the main loop for 150 ms to let the new
        // theme be drawn.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(150));
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", std::string("plan-controls-") + (dark ? "dark" : "light"));
    }
    // The theme outlives this test, so light is put back for those that follow.
    appTheme().apply(ThemeMode::light, 0xFF2196F3);
    // Taken out first, since destroying the window would also destroy the children that the
    // section still holds.
    gtk_container_remove(GTK_CONTAINER(window), root);
    gtk_widget_destroy(window);
}
