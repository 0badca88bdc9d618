// Filled buttons that cannot be pressed, read back from a real window: a dialog's suggested or
// destructive action (New Clipping's Add before there is content) and the edit page's filled
// Copy (while an action runs) keep their text readable against their fill, in light and dark and
// for other seed colours, and still look unlike the pressable button.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "app/frame_note_controller.hpp"
#include "app/shown_colours.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "app/widgets/entity_edit_frame.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/event_loop.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;

namespace {

GtkWidget* filledButton(const char* label, const char* styleClass, bool sensitive) {
    GtkWidget* button = gtk_button_new_with_label(label);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), styleClass);
    gtk_widget_set_sensitive(button, sensitive);
    return button;
}

}  // namespace

// Catches the theme's faint veil over the primary fill coming back (about 1.4:1 in light, light
// blue on light blue in dark), a rule that reaches the button but not its label (which has a
// disabled colour of its own), and the edit page's own filled class left out of the rule.
TEST(FilledButtonLooksScreenTest, DisabledFilledButtonsKeepTheirTextReadable) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    Gtk::Main::init_gtkmm_internals();
    AppLocalizations::setCurrent(Language::en);
    ensureSharedWidgetCss();

    Gtk::Window window;
    window.set_default_size(520, 420);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
    column.set_border_width(16);
    GtkWidget* pressable = filledButton("Save", "suggested-action", true);
    GtkWidget* suggested = filledButton("Add", "suggested-action", false);
    GtkWidget* destructive = filledButton("Delete", "destructive-action", false);
    for (GtkWidget* b : {pressable, suggested, destructive}) gtk_box_pack_start(GTK_BOX(column.gobj()), b, FALSE, FALSE, 0);

    test::FrameNoteController form{std::string("Buy milk")};
    Gtk::Box body(Gtk::ORIENTATION_VERTICAL, 0);
    EntityEditFrameOptions options;
    options.title = "Edit Note";
    options.copyText = "Copy";
    EntityEditFrameActions actions;
    actions.save = []() -> Task<void> { co_return; };
    actions.copy = []() -> Task<bool> { co_return true; };
    EntityEditFrame frame(form, options, std::move(actions), body, EntityEditFrameHost{});
    column.pack_start(frame.widget(), Gtk::PACK_EXPAND_WIDGET);
    window.add(column);
    window.show_all();
    ASSERT_TRUE(test::spinUntil([&] { return window.get_mapped(); }));
    GtkWidget* copy = test::findButton(GTK_WIDGET(window.gobj()), "Copy");
    ASSERT_NE(copy, nullptr);
    gtk_widget_set_sensitive(copy, FALSE);

    struct Case {
        ThemeMode mode;
        std::int64_t seed;
    };
    const Case cases[] = {{ThemeMode::light, 0xFF2196F3}, {ThemeMode::dark, 0xFF2196F3}, {ThemeMode::light, 0xFF4CAF50},
                          {ThemeMode::dark, 0xFFE91E63}, {ThemeMode::light, 0xFFFFEB3B}, {ThemeMode::dark, 0xFF795548}};
    for (const Case& c : cases) {
        applyAppTheme(c.mode, c.seed);
        test::settleColourTransitions();
        const std::string what = std::string(c.mode == ThemeMode::dark ? "dark" : "light") + " seed " + std::to_string(c.seed);
        if (c.seed == 0xFF2196F3)
            test::maybeSaveWindowScreenshot(GTK_WIDGET(window.gobj()), "KSV_THEME_SCREENSHOT_DIR",
                                            "disabled-filled-" + std::string(c.mode == ThemeMode::dark ? "dark" : "light"));
        const Color surface = test::shownFill(GTK_WIDGET(window.gobj()), Color(0xFF000000));
        const theme::ColorScheme& scheme = currentColorScheme();
        EXPECT_EQ(test::shownFill(pressable, surface), scheme.primary) << "the pressable fill, " << what;
        const std::pair<GtkWidget*, Color> disabled[] = {{suggested, scheme.primary}, {destructive, scheme.error}, {copy, scheme.primary}};
        for (const auto& [button, pressableFill] : disabled) {
            const std::string name = gtk_button_get_label(GTK_BUTTON(button));
            const Color fill = test::shownFill(button, surface);
            const Color text = test::shownText(gtk_bin_get_child(GTK_BIN(button)), fill);
            EXPECT_GE(test::contrastRatio(text, fill), 3.0) << name << ", " << what;
            EXPECT_NE(fill, pressableFill) << name << " looks pressable, " << what;
        }
    }
    applyAppTheme(ThemeMode::light, 0xFF2196F3);
    EventLoop::instance().runUntilIdle();
}
