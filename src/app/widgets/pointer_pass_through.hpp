// Layers that only tell something (the message bar, the exit hint) lie over a page's controls
// and must never take a click meant for one of them.
#pragma once

namespace Gtk {
class Overlay;
class Widget;
}  // namespace Gtk

namespace ksv {

// Adds `child` to `overlay` as a layer the pointer goes through, to whatever lies beneath.
// The overlay's own pass-through marks only the window it puts around the child: a child with
// windows of its own (a revealer has two) still catches the pointer there, and the toolkit then
// hands the click up to the overlay, never down to the control beneath. Every window of the
// layer is marked, also when it is realised again.
void addPassThroughOverlay(Gtk::Overlay& overlay, Gtk::Widget& child);

}  // namespace ksv
