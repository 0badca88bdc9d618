/*
 * Turns a SearchModel into a horizontal row of labels with an optional close button, and reports a
 * press of that button through a callback. FilterBanner forwards to its View, whose render()
 * rebuilds the row from the list that filterBannerItems() returns, so calling it again with
 * another filter or in another language is enough to update the display. The labels are recreated
 * on each render, while the tag group and the close button are long-lived members that are taken
 * out and packed again. The banner does not change the filter itself: the callback's owner does,
 * and then has to call setFilter().
 */
#include "app/widgets/filter_banner.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_banner_items.hpp"
#include "app/widgets/filter_styles.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {
// The result is the second style class next to "filter-chip" and has to match a label.filter-chip
// rule in the sheet. A keyword is shown as plain text, so it yields the empty string, and render()
// does not ask for its class.
const char* filterBannerChipClass(FilterBannerItemKind kind) {
    switch (kind) {
        case FilterBannerItemKind::plan: return "plan";
        case FilterBannerItemKind::progress: return "progress";
        case FilterBannerItemKind::tag: return "tag";
        case FilterBannerItemKind::deleted: return "deleted";
        case FilterBannerItemKind::children: return "children";
        case FilterBannerItemKind::keyword: break;
    }
    return "";
}
}  // namespace

struct FilterBanner::View : Gtk::ScrolledWindow {
    explicit View(std::function<void()> clear) : onClear(std::move(clear)) {
        ensureFilterWidgetStyles();
        set_name("filter-banner");
        set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
        set_propagate_natural_height(true);
        // Its chips and close button are the Tab stops; an empty banner (a 1 px strip) is none.
        set_can_focus(false);
        row.set_spacing(8);
        row.set_valign(Gtk::ALIGN_CENTER);
        tagGroup.set_spacing(4);
        close.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
        close.set_relief(Gtk::RELIEF_NONE);
        close.set_valign(Gtk::ALIGN_CENTER);
        tagGroup.set_valign(Gtk::ALIGN_CENTER);
        close.signal_clicked().connect([this] {
            if (onClear) onClear();
        });
        add(row);
        show_all();
    }

    void render(const SearchModel& filter) {
        // The labels are managed, so removing one from its container destroys it. The group and
        // the button are members of this View and are skipped here.
        for (auto* child : row.get_children()) {
            if (child != &tagGroup && child != &close) row.remove(*child);
        }
        for (auto* child : tagGroup.get_children()) tagGroup.remove(*child);
        // Both are detached before packing because the row's order is the packing order: left in
        // place, they would stand before the new labels.
        if (tagGroup.get_parent()) row.remove(tagGroup);
        if (close.get_parent()) row.remove(close);
        FilterBannerItems items = filterBannerItems(filter);
        bool tagsPlaced = false;
        for (const auto& item : items.items) {
            auto* label = Gtk::make_managed<Gtk::Label>(item.text);
            label->set_valign(Gtk::ALIGN_CENTER);
            if (item.kind != FilterBannerItemKind::keyword) {
                label->get_style_context()->add_class("filter-chip");
                label->get_style_context()->add_class(filterBannerChipClass(item.kind));
            }
            if (item.kind == FilterBannerItemKind::tag) {
                // The group enters the row at the first tag, and later tags only join it. For a
                // plan and two tags the row holds the plan chip, then one group with both, spaced
                // 4 apart instead of 8.
                if (!tagsPlaced) row.pack_start(tagGroup, Gtk::PACK_SHRINK);
                tagsPlaced = true;
                tagGroup.pack_start(*label, Gtk::PACK_SHRINK);
            } else {
                row.pack_start(*label, Gtk::PACK_SHRINK);
            }
        }
        if (items.showsClear) {
            const std::string clearText = tr("Clear filter", "清除过滤", "フィルタを解除", "Quitar filtro");
            close.set_tooltip_text(clearText);
            setAccessibleName(close, clearText);
            row.pack_start(close, Gtk::PACK_SHRINK);
        }
        // New labels start out hidden, so the row has to be shown again after each rebuild.
        row.show_all();
    }

    std::function<void()> onClear;
    Gtk::Box row;
    Gtk::Box tagGroup;
    Gtk::Button close;
};

FilterBanner::FilterBanner(std::function<void()> onClear) : view_(std::make_unique<View>(std::move(onClear))) {}
FilterBanner::~FilterBanner() = default;
Gtk::Widget& FilterBanner::widget() { return *view_; }
void FilterBanner::setFilter(const SearchModel& filter) { view_->render(filter); }

}  // namespace ksv
