#include "app/widgets/modal_dialog.hpp"

#include <gtkmm/dialog.h>
#include <gtkmm/window.h>
#include <gdkmm/window.h>

#include <memory>

#include "platform/async.hpp"

namespace ksv {

Gtk::Window* windowOf(Gtk::Widget& widget) {
    auto* top = widget.get_toplevel();
    if (!top || !top->get_is_toplevel()) return nullptr;
    return dynamic_cast<Gtk::Window*>(top);
}

namespace {

// The window that was last active among the program's other shown windows.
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
        gdkWindow->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_RESIZEH | Gdk::DECOR_TITLE | Gdk::DECOR_MENU);
    }
}

}  // namespace

void belongToWindow(Gtk::Window& dialog, Gtk::Window* parent) {
    if (!parent || parent == &dialog) parent = activeWindowBesides(dialog);
    if (parent && parent != &dialog) dialog.set_transient_for(*parent);
    dialog.set_modal(true);
    dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    dialog.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    dialog.set_skip_taskbar_hint(true);
    // The window manager reads the allowed functions when the window is mapped; a window that
    // already exists takes them at once, one made later when it is realised.
    if (dialog.get_realized()) limitWindowFunctions(dialog);
    else dialog.signal_realize().connect([&dialog] { limitWindowFunctions(dialog); });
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
