// Where the keyboard focus goes, the same way on every page, dialog, sheet and drawer: whatever
// opens gives it to its first control (or the field its design names), whatever closes gives it
// back to the control that opened it (or, when that control is gone, to the first control of
// what is left), an open drawer keeps it inside, a row that leaves its list hands it to a
// neighbour, a menu lists what destroys last and, opened from the keyboard, starts on its first
// item that destroys nothing, and Tab leaves every text field. The main window's root and the dialog helper apply these; pages only say which control
// comes first, lists which rows stay, and every pop-up menu opens through popupMenu.
#pragma once

#include <gdk/gdk.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace Gtk {
class Container;
class Menu;
class MenuItem;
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

// A row that held the focus and leaves its list by its own action (moved to another day,
// abandoned, deleted) hands it to the next row that stays, else to the previous one that stays,
// so the user goes on where they were instead of at the top of the page. Of a list of `count`
// rows as it was, the row at `leaving` goes; `stays(i)` says whether the row at place i is still
// in the list. The answer is the place, in the list as it was, of the row that takes the focus;
// none when no row stays (the list's header or its add control takes it: handFocusOn).
std::optional<std::size_t> rowTakingFocus(std::size_t count, std::size_t leaving,
                                          const std::function<bool(std::size_t)>& stays);

// Gives the focus to `row` or, without one, to the first control that shows in the first of
// `fallbacks` that has one (the list's header, then its add control). Never to the page's first
// control: false when none took it, and the focus is where it was.
bool handFocusOn(Gtk::Widget* row, const std::vector<Gtk::Widget*>& fallbacks);

// Whether the event being handled now is the pointer's (a click, a touch). None (a timer, a
// screen reader's action) or a key is the keyboard's.
bool handlingPointerEvent();

// Where a menu without a pointer event hangs below its control: their start edges lined up (a
// row, a field), or their end edges (a "More" button at the end of a bar).
enum class MenuAlign { start, end };

// Marks a menu item whose action destroys or drops something (delete, abandon, clear), so
// popupMenu lists it after the items that destroy nothing and never starts on it.
void markDestructive(Gtk::MenuItem& item);
bool isDestructive(Gtk::Widget& item);

// Opens `menu` at the pointer of `pointerEvent` (a secondary click, a long press) or, without
// one, below `anchor`. Items marked destructive move to its end first, in the order they had.
// Opened from the keyboard (Shift+F10 or the Menu key, Space or Enter on a button, a screen
// reader's action: no pointer event, and none being handled) it starts on its first item that
// can be used and destroys nothing, as the toolkit's own menu buttons start on their first, so a
// screen reader says where the keyboard stands and Enter acts at once without deleting anything;
// a menu of destructive items alone starts with none selected. Opened by the pointer (also a
// "More" button clicked) nothing is selected until the pointer or a key moves.
void popupMenu(Gtk::Menu& menu, Gtk::Widget& anchor, const GdkEvent* pointerEvent, MenuAlign align = MenuAlign::start);

}  // namespace ksv
