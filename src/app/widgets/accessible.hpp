// What a screen reader (and the end-to-end tests, which drive the program through the same
// accessibility tree) hears for a widget, and how the keyboard reaches it.
#pragma once

#include <string>

namespace Gtk {
class Bin;
class Expander;
class FlowBox;
class Widget;
}

namespace ksv {

// Sets the accessible name; an icon-only control must get one, a labelled one may override it.
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

// Sets the accessible description: what a control shows beside its name (the value of a field
// button, whose name is its title), read after the name. The owner calls it again whenever the
// shown value changes.
void describeForScreenReaders(Gtk::Widget& widget, const std::string& value);

// For a container the keyboard selects as a whole (a tile) that holds controls of its own (a done
// toggle, a menu button): makes it focusable and lets Tab into it as a list row does. Tab stops on
// the container, then walks its controls, then goes on; Shift+Tab comes back the same way. A plain
// focusable container takes Tab for itself and never hands it to its controls. While it holds the
// focus it draws the shared focus ring round what it holds.
void letFocusIntoChildren(Gtk::Bin& container);

// For a flow box whose children are controls of their own (chips, swatches, switches): the
// wrappers the box puts round them take no focus, so Tab stops on the named controls alone and
// never on an unnamed "list item" around one. Also for the children added later.
void passFocusToFlowBoxControls(Gtk::FlowBox& box);

// For an expander that starts folded: its child is not drawn, and so is neither a Tab stop nor
// showing to a screen reader. The toolkit leaves a child added to a folded expander mapped at
// 1x1 px, where Tab still stops on its controls; once unfolded and folded again it hides it.
void keepFoldedChildHidden(Gtk::Expander& expander);

}  // namespace ksv
