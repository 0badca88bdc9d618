// Modal dialogs without a nested main loop. Gtk::Dialog::run() spins a loop of its own, and while
// it runs the program stops answering the accessibility bus (a screen reader's "press" on a
// button inside it hangs) and every coroutine waiting on the outer loop stalls. A dialog is
// instead shown modally and its answer awaited as a task on the one loop.
#pragma once

#include "platform/task.hpp"

namespace Gtk {
class Dialog;
class Widget;
class Window;
}  // namespace Gtk

namespace ksv {

// Shows `dialog` modal (transient for `over`'s window when it has one) and completes with the
// first response id; closing the window or pressing Escape gives GTK_RESPONSE_DELETE_EVENT
// (a negative id). The dialog is hidden afterwards, not destroyed: its owner keeps it. A dialog
// destroyed while awaited completes with GTK_RESPONSE_NONE.
Task<int> awaitDialogResponse(Gtk::Dialog& dialog, Gtk::Widget* over = nullptr);

// The window a widget is shown in, or null while it is not in one.
Gtk::Window* windowOf(Gtk::Widget& widget);

// Makes `dialog` belong to `parent` (or, without one, to the program's active window): transient
// for it, modal, centred on it, out of the task bar, and offering only move, resize and close,
// so no minimise or maximise button. Every dialog and sheet goes through this before it shows.
void belongToWindow(Gtk::Window& dialog, Gtk::Window* parent);

}  // namespace ksv
