// The filter icon of the task and plan pages' app bars; pressing it opens the filter popup with
// the button's two display flags (My Day: neither).
#pragma once

#include <memory>

#include "app/widgets/filter_popup.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class FilterButton {
public:
    FilterButton(ProviderContainer& container, FilterPopupFields fields);
    ~FilterButton();
    FilterButton(const FilterButton&) = delete;
    FilterButton& operator=(const FilterButton&) = delete;

    Gtk::Widget& widget();
    void languageChanged();

private:
    struct View;
    std::unique_ptr<View> view_;
};

}  // namespace ksv
