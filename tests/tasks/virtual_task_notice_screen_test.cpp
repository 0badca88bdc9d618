// The potential task's notice in a real window: the link offered only with a conversion to run,
// and a click on it running it once. With KSV_NOTICE_SCREENSHOT_DIR set, both forms are saved
// there in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <memory>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "platform/event_loop.hpp"
#include "platform/texts.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/virtual_task_notice.hpp"

using namespace ksv;

// A link that converts a sub-entry on its own, a link that does nothing, or a click that runs
// the conversion more than once.
TEST(VirtualTaskNoticeScreenTest, TheLinkIsOfferedOnlyWithAConversionAndRunsIt) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    AppLocalizations::setCurrent(Language::en);
    applyAppTheme(ThemeMode::light, 0xFF2196F3);
    int converted = 0;
    auto window = std::make_unique<Gtk::Window>();
    window->set_default_size(420, 240);
    auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_border_width(16);
    auto withLink = std::make_unique<VirtualTaskNotice>([&] { ++converted; });
    auto without = std::make_unique<VirtualTaskNotice>();
    column->pack_start(withLink->widget(), Gtk::PACK_SHRINK);
    column->pack_start(without->widget(), Gtk::PACK_SHRINK);
    window->add(*column);
    window->show_all();
    ASSERT_TRUE(test::spinUntil([&] { return window->get_mapped(); }));

    GtkWidget* first = GTK_WIDGET(withLink->widget().gobj());
    GtkWidget* second = GTK_WIDGET(without->widget().gobj());
    const std::string text =
        "Virtual tasks have fewer editable options. After converting to a real task, all options can be modified.";
    for (GtkWidget* notice : {first, second}) {
        const auto texts = test::shownTexts(notice);
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
    }
    EXPECT_EQ(test::findButton(second, "Convert to real task"), nullptr);
    GtkWidget* link = test::findButton(first, "Convert to real task");
    ASSERT_NE(link, nullptr);
    gtk_button_clicked(GTK_BUTTON(link));
    EXPECT_EQ(converted, 1);

    if (std::getenv("KSV_NOTICE_SCREENSHOT_DIR")) {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            applyAppTheme(mode, 0xFF2196F3);
            const gint64 until = g_get_monotonic_time() + 400 * 1000;
            test::spinUntil([&] { return g_get_monotonic_time() >= until; });
            test::maybeSaveWindowScreenshot(GTK_WIDGET(window->gobj()), "KSV_NOTICE_SCREENSHOT_DIR",
                                            mode == ThemeMode::dark ? "virtual_notice_dark" : "virtual_notice_light");
        }
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }
    withLink.reset();
    without.reset();
    window.reset();
    column.reset();
    EventLoop::instance().runUntilIdle();
}
