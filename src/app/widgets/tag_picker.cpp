/*
 * Shows the chosen tags as removable chips above a text entry and a search button, all inside an
 * expander that starts folded. The view holds no tags of its own: an edit goes to the
 * TagPickerState first, and render() then rebuilds the chips from that state. Typed text and a tag
 * picked in the dialog both enter through state.add. The state announces nothing, so whoever
 * changes it has to call render() afterwards, as clear() and refresh() do.
 */
#include "app/widgets/tag_picker.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <glibmm/main.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/filter_styles.hpp"
#include "platform/texts.hpp"

namespace ksv {

struct TagPicker::View : Gtk::Expander {
    View(TagPickerState& s, TagSource source) : state(s), planTags(std::move(source)) {
        ensureFilterWidgetStyles();
        set_name("tag-picker");
        get_style_context()->add_class("tag-picker");
        set_label(tr("More", "更多", "その他", "Más"));
        set_expanded(false);
        keepFoldedChildHidden(*this);
        chips.set_selection_mode(Gtk::SELECTION_NONE);
        passFocusToFlowBoxControls(chips);
        chips.set_row_spacing(6);
        chips.set_column_spacing(6);
        chips.set_max_children_per_line(64);
        entry.set_placeholder_text("tags");
        setAccessibleName(entry, "tags");
        entry.set_hexpand(true);
        entry.signal_activate().connect([this] {
            // A tag that is already chosen also counts as added, so the entry empties while the
            // chips stay the same. Blank text returns false and is left in the entry.
            if (state.add(entry.get_text().raw())) {
                entry.set_text("");
                render();
            }
        });
        const std::string searchText = tr("Search", "搜索", "検索", "Buscar");
        search.set_image_from_icon_name("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
        search.set_tooltip_text(searchText);
        setAccessibleName(search, searchText);
        search.signal_clicked().connect([this] { spawn(pickTag(this, alive), "picking a tag"); });
        row.set_spacing(4);
        row.pack_start(entry, Gtk::PACK_EXPAND_WIDGET);
        row.pack_start(search, Gtk::PACK_SHRINK);
        content.set_orientation(Gtk::ORIENTATION_VERTICAL);
        content.set_spacing(8);
        content.set_margin_top(8);
        content.pack_start(chips, Gtk::PACK_SHRINK);
        content.pack_start(row, Gtk::PACK_SHRINK);
        add(content);
        show_all();
        // Runs after show_all, which would otherwise show the chip box again that render() hides
        // while there are no tags.
        render();
    }
    ~View() override { *alive = false; }

    void render() {
        // get_children returns its own list, so removing children does not disturb the loop.
        for (auto* child : chips.get_children()) chips.remove(*child);
        for (const auto& tag : state.selected()) {
            auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
            chip->get_style_context()->add_class("tag-chip");
            auto* label = Gtk::make_managed<Gtk::Label>(tag);
            auto* remove = Gtk::make_managed<Gtk::Button>();
            remove->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
            remove->set_relief(Gtk::RELIEF_NONE);
            setAccessibleName(*remove, tr("Remove ", "移除 ", "削除: ", "Quitar ") + tag);
            // Removing the chip from inside its own button's click: the redraw waits for the
            // handler to return.
            remove->signal_clicked().connect([this, tag] {
                // The handler holds its own copy of the tag, because the loop's reference points
                // into the set that this call changes.
                state.remove(tag);
                // The view may be destroyed before the idle callback runs, so the callback shares
                // the flag and tests it before it touches the view.
                Glib::signal_idle().connect_once([this, a = alive] {
                    if (*a) render();
                });
            });
            chip->pack_start(*label, Gtk::PACK_SHRINK);
            chip->pack_start(*remove, Gtk::PACK_SHRINK);
            chips.add(*chip);
        }
        chips.show_all();
        // Hidden when empty, so that the box does not leave its spacing above the entry.
        chips.set_visible(!state.selected().empty());
    }

    // Static, with its own share of the flag: the view can be destroyed while the dialog is open,
    // and after the wait only the flag may be read until it has proved true.
    static Task<void> pickTag(View* self, std::shared_ptr<bool> alive) {
        auto chosen = co_await showTagPickerDialog(self, self->planTags);
        // Only while the picker is still shown.
        if (!*alive || !chosen || !self->get_mapped()) co_return;
        if (self->state.add(*chosen)) self->render();
    }

    // Not owned: it refers either to the picker's own_ or to the set its owner keeps.
    TagPickerState& state;
    TagSource planTags;
    // Shared with pending dialogs and idle callbacks, which can outlast the view; the destructor
    // sets it to false for all of them.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Gtk::Box content;
    Gtk::FlowBox chips;
    Gtk::Box row;
    Gtk::Entry entry;
    Gtk::Button search;
};

// own_ is declared before view_, so it is built first and destroyed last, and the view's reference
// to it stays valid throughout.
TagPicker::TagPicker(const std::vector<std::string>& initialTags, TagSource planTags)
    : own_(std::make_unique<TagPickerState>(initialTags)), view_(std::make_unique<View>(*own_, std::move(planTags))) {}

TagPicker::TagPicker(TagPickerState& state, TagSource planTags)
    : view_(std::make_unique<View>(state, std::move(planTags))) {}

TagPicker::~TagPicker() = default;

Gtk::Widget& TagPicker::widget() { return *view_; }
OrderedSet<std::string> TagPicker::selectedTags() const { return view_->state.selectedTags(); }
void TagPicker::clear() {
    view_->state.clear();
    view_->render();
}
void TagPicker::refresh() { view_->render(); }

}  // namespace ksv
