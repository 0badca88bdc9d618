// What a screen reader (and the end-to-end tests, which drive the program through the same
// accessibility tree) hears for a widget.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace ksv {

// Sets the accessible name; an icon-only control must get one, a labelled one may override it.
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

}  // namespace ksv
