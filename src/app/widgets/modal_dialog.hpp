// Modal dialogs without a nested main loop. Gtk::Dialog::run() spins a loop of its own, and while
// it runs the program stops answering the accessibility bus (a screen reader's "press" on a
// button inside it hangs) and every coroutine waiting on the outer loop stalls. A dialog is
// instead shown modally and its answer awaited as a task on the one loop.
#pragma once

#include "platform/embedder/window_manager.hpp"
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

// Makes `dialog` belong to `parent` (or, without one, to the window of this program that was
// last active, else its first shown one; never a window of another program): transient for it,
// modal, a dialog window out of the task bar, centred on it and wholly inside the work area of its
// monitor, decorations included. A dialog not yet realised gets a title bar of its own with the
// title and only a close button: a window manager's frame offers minimise and maximise on a dialog
// too, whatever the window asks for (openbox reads no hint that removes them). Escape closes a
// Gtk::Dialog as its close button does, whatever control holds the focus (a search entry keeps
// the key otherwise); an open popover keeps it. Every dialog and sheet goes through this before
// it shows.
void belongToWindow(Gtk::Window& dialog, Gtk::Window* parent);

// Where a dialog's frame of `size` goes: centred on its owner's frame `owner`, then moved the
// least way into `workArea` so that all of it shows; a frame larger than the area keeps its
// top-left corner in it.
Point dialogFramePlace(const Rect& owner, Size size, const Rect& workArea);

}  // namespace ksv
