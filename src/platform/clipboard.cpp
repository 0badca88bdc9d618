#include "platform/clipboard.hpp"

#include <gtk/gtk.h>

#include "platform/errors.hpp"

namespace ksv {

void SystemClipboard::setText(std::string_view text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) throw StateError("The clipboard is not available");
    if (text.size() > static_cast<std::size_t>(G_MAXINT)) throw ArgumentError("The text is too long for the clipboard");
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    if (keeping_ == Keeping::onlyWhileRunning) return;
    // Every target may be stored; without this call the text would vanish with the program.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
}

}  // namespace ksv
