// Field behaviour the clipping dialogs share.
#pragma once

namespace Gtk {
class Entry;
}

namespace ksv {

// Digits only: anything else typed or pasted is dropped before it reaches the field.
void clippingDigitsOnly(Gtk::Entry& entry);

}  // namespace ksv
