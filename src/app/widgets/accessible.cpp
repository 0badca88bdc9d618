#include "app/widgets/accessible.hpp"

#include <gtkmm/widget.h>

namespace ksv {

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
    if (auto acc = widget.get_accessible()) acc->set_name(name);
}

}  // namespace ksv
