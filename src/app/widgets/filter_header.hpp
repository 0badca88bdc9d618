// The collapsing header of a list with a filter: while the list scrolls the header shrinks, the
// large filter area fades out and, past a switch point, the compact filter banner takes its place.
// The fade is a rule of the shrink offset alone (filterHeaderLayers); the owner sets the offset and
// chooses the header's extents.
#pragma once

#include <functional>
#include <memory>

#include "model/search_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// How far the header fades: the expanded content is gone after this many logical pixels.
inline constexpr double kFilterHeaderFadeDistance = 240.0;
// Past this share of the fade the compact banner shows and the expanded content ignores taps.
inline constexpr double kFilterHeaderSwitchPoint = 0.6;
inline constexpr int kFilterHeaderBarHeight = 60;

struct FilterHeaderLayers {
    double expandedOpacity = 1.0;
    bool expandedTakesTaps = true;
    double barOpacity = 0.0;
};

// `shrinkOffset`: how far the header has collapsed, in logical pixels.
FilterHeaderLayers filterHeaderLayers(double shrinkOffset);

class FilterBanner;

class FilterHeader {
public:
    // `expanded` stays owned by the caller and must outlive the header.
    FilterHeader(Gtk::Widget& expanded, const SearchModel& filter, std::function<void()> onClear);
    ~FilterHeader();
    FilterHeader(const FilterHeader&) = delete;
    FilterHeader& operator=(const FilterHeader&) = delete;

    Gtk::Widget& widget();
    void setShrinkOffset(double shrinkOffset);
    void setFilter(const SearchModel& filter);

private:
    struct Widgets;
    std::unique_ptr<Widgets> w_;
};

}  // namespace ksv
