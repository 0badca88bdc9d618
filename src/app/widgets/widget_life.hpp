// Whether a widget still exists when an awaited dialog it opened answers: the field actions hand
// a picked value to the field only while it is still shown. A Gtk::Widget reference must not be
// touched after its destruction, so the watch learns of it through GTK's destroy notification.
#pragma once

#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

class WidgetLifeWatch {
public:
    explicit WidgetLifeWatch(Gtk::Widget& widget);
    ~WidgetLifeWatch();
    WidgetLifeWatch(const WidgetLifeWatch&) = delete;
    WidgetLifeWatch& operator=(const WidgetLifeWatch&) = delete;

    bool alive() const { return *alive_; }
    // Alive and still inside a window.
    bool shown() const;

private:
    Gtk::Widget& widget_;
    std::shared_ptr<bool> alive_;
};

// Takes the keyboard focus away from whatever holds it in the widget's window, so an edit in
// progress ends before a picker opens over it.
void releaseKeyboardFocus(Gtk::Widget& widget);

}  // namespace ksv
