#include "app/widgets/widget_life.hpp"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include "app/widgets/focus_rules.hpp"
#include "app/widgets/modal_dialog.hpp"

namespace ksv {

WidgetLifeWatch::WidgetLifeWatch(Gtk::Widget& widget) : widget_(widget), alive_(std::make_shared<bool>(true)) {
    widget_.add_destroy_notify_callback(alive_.get(), [](void* data) -> void* {
        *static_cast<bool*>(data) = false;
        return nullptr;
    });
}

WidgetLifeWatch::~WidgetLifeWatch() {
    if (*alive_) widget_.remove_destroy_notify_callback(alive_.get());
}

bool WidgetLifeWatch::shown() const { return *alive_ && windowOf(widget_) != nullptr; }

void releaseKeyboardFocus(Gtk::Widget& widget) {
    auto* window = windowOf(widget);
    if (!window) return;
    Gtk::Widget* focus = window->get_focus();
    const bool editing = focus && (GTK_IS_EDITABLE(focus->gobj()) || GTK_IS_TEXT_VIEW(focus->gobj()));
    // The opener keeps (or takes) the focus, so that it has it again when the picker closes; a
    // window left without a focused control would give it to the page's first one instead.
    if (!editing) return;
    // An opener that is the field being edited (or holds it) cannot take the focus from itself.
    const bool openerEdits = focus == &widget || focus->is_ancestor(widget);
    if (!openerEdits && widget.get_can_focus() && widget.get_is_drawable()) {
        widget.grab_focus();
        return;
    }
    if (!openerEdits && focusFirstControl(widget) && window->get_focus() != focus) return;
    window->unset_focus();
}

}  // namespace ksv
