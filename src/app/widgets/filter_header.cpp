/*
 * Stacks a compact filter banner over a larger content area and cross-switches them as the header
 * collapses. setShrinkOffset() passes the offset through the pure function filterHeaderLayers()
 * and hands the result to apply(), which sets opacity, visibility and input handling together. No
 * earlier offset is remembered, so offsets may arrive in any order. setFilter() only updates the
 * banner and leaves the fade as it is.
 */
#include "app/widgets/filter_header.hpp"

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "app/widgets/filter_banner.hpp"
#include "app/widgets/filter_styles.hpp"

namespace ksv {

// The content fades gradually while the bar switches at once. Offset 120 gives t 0.5: content at
// 0.5 and still taking taps, bar at 0. Offset 180 gives t 0.75: content at 0.25 without taps, bar
// at 1. The comparison is strict, so offset 144, exactly at 0.6, has not switched yet. Clamping
// keeps the opacity valid for negative offsets and those beyond 240.
FilterHeaderLayers filterHeaderLayers(double shrinkOffset) {
    const double t = shrinkOffset / kFilterHeaderFadeDistance;
    const bool switched = t > kFilterHeaderSwitchPoint;
    return {.expandedOpacity = std::clamp(1.0 - t, 0.0, 1.0), .expandedTakesTaps = !switched, .barOpacity = switched ? 1.0 : 0.0};
}

struct FilterHeader::Widgets : Gtk::Overlay {
    Widgets(Gtk::Widget& expanded, std::function<void()> onClear) : banner(std::move(onClear)) {
        ensureFilterWidgetStyles();
        set_name("filter-header");
        get_style_context()->add_class("filter-header");
        // Automatic vertical scrolling lets the header be allocated less height than the content
        // needs; without it the content's minimum height would stop the collapse.
        scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        padding.set_border_width(16);
        padding.pack_start(expanded, Gtk::PACK_EXPAND_WIDGET);
        scroll.add(padding);
        // An event box above its child swallows the taps while the content is faded out.
        shield.set_visible_window(false);
        shield.add(scroll);
        add(shield);
        barBox.set_size_request(-1, kFilterHeaderBarHeight);
        barBox.set_margin_start(12);
        barBox.set_margin_end(12);
        barBox.set_valign(Gtk::ALIGN_START);
        banner.widget().set_valign(Gtk::ALIGN_CENTER);
        banner.widget().set_hexpand(true);
        barBox.pack_start(banner.widget(), Gtk::PACK_EXPAND_WIDGET);
        add_overlay(barBox);
        show_all();
        // Shown by apply() alone: while faded out it lies under the form, and its "Clear filter"
        // must not be a Tab stop there.
        barBox.set_no_show_all(true);
    }
    void apply(const FilterHeaderLayers& layers) {
        shield.set_opacity(layers.expandedOpacity);
        shield.set_above_child(!layers.expandedTakesTaps);
        barBox.set_opacity(layers.barOpacity);
        barBox.set_visible(layers.barOpacity > 0.0);
        // While transparent, the bar's overlay area lets pointer events through to the content
        // below.
        set_overlay_pass_through(barBox, layers.barOpacity == 0.0);
    }

    FilterBanner banner;
    Gtk::EventBox shield;
    Gtk::ScrolledWindow scroll;
    Gtk::Box padding;
    Gtk::Box barBox;
};

FilterHeader::FilterHeader(Gtk::Widget& expanded, const SearchModel& filter, std::function<void()> onClear)
    : w_(std::make_unique<Widgets>(expanded, std::move(onClear))) {
    w_->banner.setFilter(filter);
    // Establishes the expanded state: the constructor of Widgets has just shown everything, and
    // this hides the bar again.
    setShrinkOffset(0);
}
FilterHeader::~FilterHeader() = default;
Gtk::Widget& FilterHeader::widget() { return *w_; }
void FilterHeader::setShrinkOffset(double shrinkOffset) { w_->apply(filterHeaderLayers(shrinkOffset)); }
void FilterHeader::setFilter(const SearchModel& filter) { w_->banner.setFilter(filter); }

}  // namespace ksv
