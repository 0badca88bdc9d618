#include "app/widgets/widget_life.hpp"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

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
    if (auto* window = windowOf(widget)) window->unset_focus();
}

}  // namespace ksv
