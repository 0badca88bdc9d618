// The trigger dialog's weekly editor in a real window: a chosen weekday chip stands out from the
// others by its fill, not by a faint tint, and its letter stays readable on that fill, in light
// and dark and for other seed colours.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <string>

#include "app/date_locale_names.hpp"
#include "app/shown_colours.hpp"
#include "app/theme/app_theme.hpp"
#include "app/trigger_edit_controller.hpp"
#include "app/widget_tree.hpp"
#include "platform/event_loop.hpp"
#include "platform/texts.hpp"
#include "plans/trigger_editors.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;

namespace {

GtkWidget* weekdayChip(GtkWidget* root, const std::string& day) {
    return test::findWidget(root, [&](GtkWidget* w) { return GTK_IS_TOGGLE_BUTTON(w) && test::accessibleNameOf(w) == day; });
}

}  // namespace

// Catches the chosen state going back to a tint that differs from an unchosen chip by a few
// per cent of lightness (the seven chips then read alike), and a chosen fill whose letter keeps
// the unchosen colour.
TEST(TriggerEditorsScreenTest, ChosenWeekdayChipsStandOutFromTheOthers) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    Gtk::Main::init_gtkmm_internals();
    AppLocalizations::setCurrent(Language::en);
    TriggerEditController controller(DateRP{.every = TextList{"Mon", "Thur"}});
    const TriggerEditorContext context{dateLocaleNamesFor("en"), CivilDate{2026, 12, 14}, {}};
    std::unique_ptr<TriggerEditorView> editor = buildTriggerEditor(controller, true, context);
    Gtk::Window window;
    window.set_default_size(560, 420);
    window.add(editor->widget());
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] { return window.get_mapped(); }));
    GtkWidget* root = GTK_WIDGET(window.gobj());
    GtkWidget* monday = weekdayChip(root, "Monday");
    GtkWidget* sunday = weekdayChip(root, "Sunday");
    ASSERT_TRUE(monday && sunday) << "the weekly editor shows no weekday chips";
    ASSERT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(monday)));
    ASSERT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sunday)));

    struct Case {
        ThemeMode mode;
        std::int64_t seed;
    };
    const Case cases[] = {{ThemeMode::light, 0xFF2196F3}, {ThemeMode::dark, 0xFF2196F3},
                          {ThemeMode::light, 0xFFFFEB3B}, {ThemeMode::dark, 0xFF4CAF50}};
    for (const Case& c : cases) {
        applyAppTheme(c.mode, c.seed);
        test::settleColourTransitions();
        const std::string what = std::string(c.mode == ThemeMode::dark ? "dark" : "light") + " seed " + std::to_string(c.seed);
        if (c.seed == 0xFF2196F3)
            test::maybeSaveWindowScreenshot(root, "KSV_THEME_SCREENSHOT_DIR",
                                            "weekday-chips-" + std::string(c.mode == ThemeMode::dark ? "dark" : "light"));
        const Color surface = test::shownFill(root, Color(0xFF000000));
        const Color chosen = test::shownFill(monday, surface);
        const Color other = test::shownFill(sunday, surface);
        // 3:1 is what a state mark needs to be seen as one (WCAG's non-text contrast).
        EXPECT_GE(test::contrastRatio(chosen, other), 3.0) << what;
        const Color letter = test::shownText(gtk_bin_get_child(GTK_BIN(monday)), chosen);
        EXPECT_GE(test::contrastRatio(letter, chosen), 4.5) << what;
    }
    applyAppTheme(ThemeMode::light, 0xFF2196F3);
    EventLoop::instance().runUntilIdle();
}
