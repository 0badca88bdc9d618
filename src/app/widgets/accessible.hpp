// What a screen reader (and the end-to-end tests, which drive the program through the same
// accessibility tree) hears for a widget, and how the keyboard reaches it.
#pragma once

#include <string>

namespace Gtk {
class Bin;
class Widget;
}

namespace ksv {

// Sets the accessible name; an icon-only control must get one, a labelled one may override it.
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

// For a container the keyboard selects as a whole (a tile) that holds controls of its own (a done
// toggle, a menu button): makes it focusable and lets Tab into it as a list row does. Tab stops on
// the container, then walks its controls, then goes on; Shift+Tab comes back the same way. A plain
// focusable container takes Tab for itself and never hands it to its controls.
void letFocusIntoChildren(Gtk::Bin& container);

}  // namespace ksv
