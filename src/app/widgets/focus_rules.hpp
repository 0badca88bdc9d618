// Where the keyboard focus goes, the same way on every page, dialog, sheet and drawer: whatever
// opens gives it to its first control (or the field its design names), whatever closes gives it
// back to the control that opened it (or, when that control is gone, to the first control of
// what is left), an open drawer keeps it inside, and Tab leaves every text field. The main
// window's root and the dialog helper apply these; pages only say which control comes first.
#pragma once

#include <functional>
#include <vector>

namespace Gtk {
class Container;
class Widget;
class Window;
}  // namespace Gtk

namespace ksv {

// Gives the focus to the first control inside `area` in Tab order; false when it holds none
// that shows. Whatever `area` held the focus on before does not count: the walk starts at its top.
bool focusFirstControl(Gtk::Widget& area);

// True when `window` has no focused control, or its focused control no longer shows (hidden,
// unmapped, made insensitive) or has left the window.
bool focusLost(Gtk::Window& window);

// True when the focus of `widget`'s window is on `widget` or inside it.
bool holdsFocus(Gtk::Widget& widget);

// The rules of a whole window: Tab and Shift+Tab in a text view move the focus on and back, as
// in every other field, instead of typing a tab character (Enter still breaks the line), and a
// control focused before the window showed is where the first Tab walks on from. Once per
// window; a second call does nothing.
void applyWindowFocusRules(Gtk::Window& window);

// Tab and Shift+Tab walk the children of `container` in `order` instead of their places on
// screen (a sheet's text field before the bar above it). Arrow keys keep the places on screen.
// The widgets lie inside `container` (children, or deeper: a window's order may take a control of
// its title bar between two of its body's) and live as long as it does.
void setTabOrder(Gtk::Container& container, std::vector<Gtk::Widget*> order);

// While `holding()` is true the focus stays inside `area`, a descendant of `outer`: Tab past its
// last control comes round to its first (Shift+Tab the other way), an arrow past its edge stays,
// and a focus that was outside comes in. `outer` must be on the way from the window to `area`.
void keepFocusInside(Gtk::Container& outer, Gtk::Widget& area, std::function<bool()> holding);

}  // namespace ksv
