/*
 * Redraws a test window, waits for the drawing to settle, then reads its pixels back into a PNG. A
 * counter raised by a temporary draw handler tells when the redraw has happened. The steps must
 * keep this order, since the pixels come from the window as the display holds it.
 */
#include "support/window_screenshot.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_env.hpp"

namespace ksv::test {

void maybeSaveWindowScreenshot(GtkWidget* window, const char* dirVariable, const std::string& name) {
    const char* dir = std::getenv(dirVariable);
    if (!dir) return;
    // Only a drawn window has pixels to read back.
    int draws = 0;
    // Connected after the default handler, so the count rises once the window's own drawing has
    // run.
    const gulong handler = g_signal_connect_after(
        window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return FALSE;
        }),
        &draws);
    gtk_widget_queue_draw(window);
    EXPECT_TRUE(spinUntil([&] { return draws > 0; }, std::chrono::seconds(5)));
    // The handler points at the local counter, so it must go before this function returns; EXPECT
    // above carries on after a timeout and still gets here.
    g_signal_handler_disconnect(window, handler);
    // A window that was just resized may still be repainting on the server.
    const gint64 painted = g_get_monotonic_time() + 150 * 1000;
    // The clock counts microseconds, so this waits 150 ms.
    spinUntil([&] { return g_get_monotonic_time() >= painted; });
    gdk_display_sync(gdk_display_get_default());
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    ASSERT_NE(gdkWindow, nullptr);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                                  gdk_window_get_height(gdkWindow));
    ASSERT_NE(shot, nullptr);
    std::filesystem::create_directories(dir);
    const std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

}  // namespace ksv::test
