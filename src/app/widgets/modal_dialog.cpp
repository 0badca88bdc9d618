#include "app/widgets/modal_dialog.hpp"

#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <memory>

#include "platform/async.hpp"

namespace ksv {

Gtk::Window* windowOf(Gtk::Widget& widget) {
    auto* top = widget.get_toplevel();
    if (!top || !top->get_is_toplevel()) return nullptr;
    return dynamic_cast<Gtk::Window*>(top);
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
    if (over) {
        if (auto* parent = windowOf(*over); parent && parent != &dialog) dialog.set_transient_for(*parent);
    }
    dialog.set_modal(true);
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
