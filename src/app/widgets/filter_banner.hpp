// The row above a task or plan list that names the active filter in chips and offers to clear it
// (the list's filter summary bar). It shows whatever filter it is given; its users show it only
// while the filter counts as active.
#pragma once

#include <functional>
#include <memory>

#include "model/search_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class FilterBanner {
public:
    // `onClear`: the close mark's tap (the users pass clear() of filterProvider's notifier).
    explicit FilterBanner(std::function<void()> onClear);
    ~FilterBanner();
    FilterBanner(const FilterBanner&) = delete;
    FilterBanner& operator=(const FilterBanner&) = delete;

    Gtk::Widget& widget();
    // Renders the filter; also after a change of the language.
    void setFilter(const SearchModel& filter);

private:
    struct View;
    std::unique_ptr<View> view_;
};

}  // namespace ksv
