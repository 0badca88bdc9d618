// Screenshots of test windows for a person to look at: saved as PNG into
// KSV_THEME_SCREENSHOT_DIR when that is set, nothing otherwise.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_env.hpp"

namespace ksv::test {

// Saves the window as a PNG into KSV_THEME_SCREENSHOT_DIR, when that is set.
inline void maybeScreenshot(GtkWidget* window, const std::string& name) {
    const char* dir = std::getenv("KSV_THEME_SCREENSHOT_DIR");
    if (!dir) return;
    // Only a drawn window has pixels to read back.
    int draws = 0;
    const gulong handler = g_signal_connect_after(
        window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return FALSE;
        }),
        &draws);
    gtk_widget_queue_draw(window);
    EXPECT_TRUE(test::spinUntil([&] { return draws > 0; }, std::chrono::seconds(5)));
    g_signal_handler_disconnect(window, handler);
    gdk_display_sync(gdk_display_get_default());
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                                  gdk_window_get_height(gdkWindow));
    ASSERT_NE(shot, nullptr);
    const std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

}  // namespace ksv::test
