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

// Ends an edit in progress in the widget's window before a picker opens over it: a text field
// that holds the focus gives it to `widget` (the control that opens the picker), which then has
// it again when the picker closes; an opener that is itself the field being edited lets the
// focus go. A focus on any other control stays where it is.
void releaseKeyboardFocus(Gtk::Widget& widget);

}  // namespace ksv
