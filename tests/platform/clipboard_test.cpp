// The GTK clipboard on the test display: text set through SystemClipboard is what a reader of
// the CLIPBOARD selection gets, non-ASCII included.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/clipboard.hpp"

using namespace ksv;

// Text put on another selection, cut at a NUL or mangled in its encoding.
TEST(ClipboardTest, SystemClipboardHoldsTheText) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    const std::string text = "{\n  \"name\": \"Lesen — 读书 📖\"\n}";
    SystemClipboard clipboard;
    clipboard.setText(text);
    gchar* read = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), text);
    g_free(read);
}
