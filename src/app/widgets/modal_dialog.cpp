#include "app/widgets/modal_dialog.hpp"

#include <gtkmm/dialog.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/window.h>
#include <gdkmm/window.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/widgets/focus_rules.hpp"
#include "platform/async.hpp"

namespace ksv {

Gtk::Window* windowOf(Gtk::Widget& widget) {
    auto* top = widget.get_toplevel();
    if (!top || !top->get_is_toplevel()) return nullptr;
    return dynamic_cast<Gtk::Window*>(top);
}

namespace {

// The window that was last active among this program's other shown windows. The toolkit's list
// holds only this process's windows, so a dialog never goes to another program's window, not
// even one that has the focus on a shared display.
Gtk::Window* activeWindowBesides(const Gtk::Window& dialog) {
    Gtk::Window* fallback = nullptr;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w == &dialog || !w->get_visible() || w->get_window_type() != Gtk::WINDOW_TOPLEVEL) continue;
        if (w->is_active()) return w;
        if (!fallback && !w->get_transient_for()) fallback = w;
    }
    return fallback;
}

void limitWindowFunctions(Gtk::Window& dialog) {
    if (auto gdkWindow = dialog.get_window()) {
        gdkWindow->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_RESIZE | Gdk::FUNC_CLOSE);
        // A window with a title bar of its own asks for no frame; the toolkit said so already.
        if (!dialog.get_titlebar())
            gdkWindow->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_RESIZEH | Gdk::DECOR_TITLE | Gdk::DECOR_MENU);
    }
}

// The toolkit draws the title bar: the title and a close button, nothing else. A title bar set
// on a realised window would make the toolkit unrealise it, so one shown already keeps its frame.
void giveOwnTitleBar(Gtk::Window& dialog) {
    if (dialog.get_titlebar() || dialog.get_realized()) return;
    auto* bar = Gtk::manage(new Gtk::HeaderBar());
    bar->set_title(dialog.get_title());
    bar->set_show_close_button(true);
    bar->set_decoration_layout(":close");
    bar->show();
    dialog.set_titlebar(*bar);
}

Rect boxOf(const GdkRectangle& r) { return Rect{double(r.x), double(r.y), double(r.width), double(r.height)}; }

Rect frameOf(GdkWindow* window) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    return boxOf(frame);
}

GdkMonitor* pointerMonitor(GdkDisplay* display) {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return gdk_display_get_primary_monitor(display);
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return gdk_display_get_monitor_at_point(display, x, y);
}

// Run once the window manager has mapped the dialog, when its frame is known: a window manager
// may place a dialog where the pointer is rather than over its owner, partly off the screen.
void placeOverOwner(Gtk::Window& dialog) {
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(dialog.gobj()));
    if (!own) return;
    GdkDisplay* display = gdk_window_get_display(own);
    Gtk::Window* owner = dialog.get_transient_for();
    GdkWindow* ownerWindow = owner && owner->get_mapped() ? gtk_widget_get_window(GTK_WIDGET(owner->gobj())) : nullptr;
    GdkMonitor* monitor = ownerWindow ? gdk_display_get_monitor_at_window(display, ownerWindow) : pointerMonitor(display);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const Rect frame = frameOf(own);
    const Rect ownerBox = ownerWindow ? frameOf(ownerWindow) : boxOf(area);
    const Point place = dialogFramePlace(ownerBox, Size{frame.width, frame.height}, boxOf(area));
    if (place.x != frame.x || place.y != frame.y)
        gtk_window_move(dialog.gobj(), static_cast<int>(place.x), static_cast<int>(place.y));
}

}  // namespace

Point dialogFramePlace(const Rect& owner, Size size, const Rect& workArea) {
    auto place = [](double centre, double extent, double start, double room) {
        return std::max(start, std::min(centre - extent / 2, start + room - extent));
    };
    return Point{std::round(place(owner.x + owner.width / 2, size.width, workArea.x, workArea.width)),
                 std::round(place(owner.y + owner.height / 2, size.height, workArea.y, workArea.height))};
}

namespace {
// Escape closes a dialog from whatever holds its focus: a search entry keeps the key for itself
// (to clear its text), and the dialog's own binding never hears it. Seen before the focused
// control, the key closes the dialog as its close button does, through the delete event, so a
// dialog that asks before it closes (unsaved edits) still asks. An open popover keeps the key to
// close itself first.
gboolean escapeClosesDialog(GtkWidget* widget, GdkEventKey* key, gpointer) {
    if (key->keyval != GDK_KEY_Escape || (key->state & gtk_accelerator_get_default_mod_mask()) != 0) return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (focus && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER)) return FALSE;
    gtk_window_close(GTK_WINDOW(widget));
    return TRUE;
}
}  // namespace

void belongToWindow(Gtk::Window& dialog, Gtk::Window* parent) {
    if (!parent || parent == &dialog) parent = activeWindowBesides(dialog);
    if (parent && parent != &dialog) dialog.set_transient_for(*parent);
    dialog.set_modal(true);
    dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    dialog.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    dialog.set_skip_taskbar_hint(true);
    giveOwnTitleBar(dialog);
    applyWindowFocusRules(dialog);
    // The window manager reads the allowed functions when the window is mapped; a window that
    // already exists takes them at once, one made later when it is realised.
    if (dialog.get_realized()) limitWindowFunctions(dialog);
    else dialog.signal_realize().connect([&dialog] { limitWindowFunctions(dialog); });
    // A dialog awaited again is placed again; the hook is made once.
    static const char* const kPlacedKey = "ksv-placed-over-owner";
    if (!dialog.get_data(kPlacedKey)) {
        dialog.set_data(kPlacedKey, &dialog);
        // Only a dialog answers a close with a response; a plain window would be destroyed.
        if (GTK_IS_DIALOG(dialog.gobj()))
            g_signal_connect(dialog.gobj(), "key-press-event", G_CALLBACK(escapeClosesDialog), nullptr);
        dialog.signal_map_event().connect([&dialog](GdkEventAny*) {
            placeOverOwner(dialog);
            return false;
        });
    }
}

namespace {
struct DialogWait {
    Completer<int> answer;
    bool destroyed = false;
};

// Undoes the hooks on the dialog when the wait ends, also when the waiting task is cancelled
// while the dialog lives on.
struct DialogHooks {
    Gtk::Dialog& dialog;
    std::shared_ptr<DialogWait> wait;
    sigc::connection onResponse;
    sigc::connection onHide;
    ~DialogHooks() {
        if (wait->destroyed) return;
        onResponse.disconnect();
        onHide.disconnect();
        dialog.remove_destroy_notify_callback(wait.get());
    }
};
}  // namespace

Task<int> awaitDialogResponse(Gtk::Dialog& dialog, Gtk::Widget* over) {
    auto wait = std::make_shared<DialogWait>();
    belongToWindow(dialog, over ? windowOf(*over) : nullptr);
    DialogHooks hooks{dialog, wait, {}, {}};
    hooks.onResponse = dialog.signal_response().connect([wait](int id) { wait->answer.complete(id); });
    hooks.onHide = dialog.signal_hide().connect([wait] { wait->answer.complete(GTK_RESPONSE_DELETE_EVENT); });
    // A dialog its owner destroys while it is awaited must still release the waiting task, and
    // must not be touched afterwards. Waiters resume on a later turn, after this has run.
    dialog.add_destroy_notify_callback(wait.get(), [](void* data) -> void* {
        auto* w = static_cast<DialogWait*>(data);
        w->destroyed = true;
        w->answer.complete(GTK_RESPONSE_NONE);
        return nullptr;
    });
    dialog.present();
    int id = co_await wait->answer.future();
    if (wait->destroyed) co_return GTK_RESPONSE_NONE;
    dialog.hide();
    co_return id;
}

}  // namespace ksv
