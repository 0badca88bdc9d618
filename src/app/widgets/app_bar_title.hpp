// The look of a page title in an app bar: bold and a quarter larger, the same in the root's bar
// and in the shell's own bar.
#pragma once

namespace Gtk {
class Label;
}

namespace ksv {

void styleAppBarTitle(Gtk::Label& title);

}  // namespace ksv
