/*
 * Builds a modal dialog whose list offers one entry to pick, and waits in a coroutine for the
 * answer. The state object filters the labels, the list class turns what is left into rows, and a
 * table of row pointers leads from an activated row back to its item index. An activated row
 * records the choice, calls the owner and then sends the response that ends the wait. View, state
 * and widgets are locals of that coroutine, so the references between them hold until the answer
 * is returned.
 */
#include "app/widgets/select_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>

#include <memory>

#include "app/widgets/accessible.hpp"
#include "app/widgets/list_row.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/select_dialog_state.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

// The languages place the word differently, so tr gets whole phrases: "Task" gives "Select Task"
// or "Taskを選択". The word is inserted as it is and must already be translated.
std::string selectDialogTitle(const std::string& titleWord) {
    return tr("Select " + titleWord, "选择" + titleWord, titleWord + "を選択", "Seleccionar " + titleWord);
}

namespace {

// GTK's own response ids are negative, so a positive one cannot be mistaken for Cancel or a closed
// window.
constexpr int kSelectPickedResponse = 1;

// The list part: the "none" entry and the shown items, rebuilt on every change of the search.
class SelectDialogList {
public:
    SelectDialogList(const SelectDialogView& view, SelectDialogState& state) : view_(view), state_(state) {
        // The current entry is marked by a style class and by the row itself, so GTK's selection
        // is off and a click just activates.
        list_.set_selection_mode(Gtk::SELECTION_NONE);
        list_.set_activate_on_single_click(true);
        setAccessibleName(list_, view.title.value_or(selectDialogTitle(view.titleWord)));
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // Only the height the entries need, up to a bound where the list starts scrolling.
        scroller_.set_propagate_natural_height(true);
        scroller_.set_max_content_height(420);
        scroller_.add(list_);
        rebuild();
    }
    Gtk::Widget& widget() { return scroller_; }
    Gtk::ListBox& list() { return list_; }
    // The entry of an activated row: an index, none for the "none" entry.
    std::optional<std::optional<std::size_t>> entryOf(Gtk::ListBoxRow* row) const {
        // The two levels of optional differ: the outer one is empty for an unknown row, the inner
        // one for the "none" entry. The row of item 2 returns 2, the "none" row returns a filled
        // outer optional with nothing inside.
        for (const auto& [r, entry] : rows_)
            if (r == row) return entry;
        return std::nullopt;
    }

    void rebuild() {
        // Destroying (not just removing) releases managed rows for good.
        for (auto* child : list_.get_children()) gtk_widget_destroy(child->gobj());
        // The stored pointers dangle once their rows are destroyed, so the table is emptied before
        // new rows enter it.
        rows_.clear();
        // This entry bypasses the search: it stays first whatever text is typed.
        if (view_.showNone) addRow(view_.noneLabel, std::nullopt, view_.currentIsNone);
        // Rows keep the item's index, not their place in the list. With labels "Work", "Home",
        // "Homework" and the search "home", the two rows carry 1 and 2. If the current value is
        // none, no item is marked, and an item beyond the end of the icons gets no icon.
        for (std::size_t index : state_.shownItems())
            addRow(view_.labels[index], index, !view_.currentIsNone && view_.currentIndex == index,
                   index < view_.icons.size() ? view_.icons[index] : std::string());
        // New widgets start hidden, and a rebuild after a search comes later than the dialog's own
        // show_all.
        list_.show_all();
    }

private:
    void addRow(const std::string& text, std::optional<std::size_t> entry, bool current, const std::string& icon = {}) {
        auto* row = Gtk::make_managed<ChoiceListRow>();
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        if (!icon.empty()) {
            auto* image = Gtk::make_managed<Gtk::Image>();
            image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
            image->set_margin_start(view_.showSearch ? 16 : 8);
            line->pack_start(*image, Gtk::PACK_SHRINK);
        }
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_xalign(0);
        // The list does not scroll sideways, so without the ellipsis a long label would force the
        // dialog wider.
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        label->set_single_line_mode(true);
        label->set_margin_top(10);
        label->set_margin_bottom(10);
        const int side = view_.showSearch ? 16 : 8;
        label->set_margin_start(side);
        label->set_margin_end(side);
        line->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
        // The check mark appears just in lists that have icons; elsewhere the style class and
        // setCurrent alone show the current entry.
        if (current && !view_.icons.empty()) {
            auto* mark = Gtk::make_managed<Gtk::Image>();
            mark->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
            mark->set_margin_end(8);
            line->pack_end(*mark, Gtk::PACK_SHRINK);
        }
        row->add(*line);
        setAccessibleName(*row, text);
        if (current) row->get_style_context()->add_class(widget_css::kCurrentEntry);
        row->setCurrent(current);
        list_.append(*row);
        rows_.emplace_back(row, entry);
    }

    const SelectDialogView& view_;
    SelectDialogState& state_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    // Non-owning pointers, valid until the next rebuild; the list box manages the rows.
    std::vector<std::pair<Gtk::ListBoxRow*, std::optional<std::size_t>>> rows_;
};

}  // namespace

Task<std::optional<std::size_t>> runSelectDialog(Gtk::Widget* over, SelectDialogView view,
                                                 std::function<void(std::optional<std::size_t>)> onPick) {
    ensureSharedWidgetCss();
    SelectDialogState state(view.labels, view.showSearch);
    Gtk::Dialog dialog;
    dialog.set_name(view.widgetName);
    dialog.set_title(view.title.value_or(selectDialogTitle(view.titleWord)));
    // The height of -1 leaves it to the content, which follows the list's natural height.
    dialog.set_default_size(380, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(12);
    content.set_spacing(0);

    Gtk::SearchEntry search;
    std::unique_ptr<SelectDialogList> list;
    Gtk::Label empty;
    // The outer level tells whether a row was activated, the inner one which; a plain optional
    // would confuse the "none" entry with no choice.
    std::optional<std::optional<std::size_t>> picked;
    if (state.showsList(view.showNone)) {
        list = std::make_unique<SelectDialogList>(view, state);
        if (view.showSearch) {
            search.set_placeholder_text(tr("Search", "搜索", "検索", "Buscar"));
            setAccessibleName(search, tr("Search", "搜索", "検索", "Buscar"));
            search.get_style_context()->add_class(widget_css::kOutlinedField);
            search.set_margin_bottom(8);
            // The state must recompute the shown items first, since rebuild reads them.
            search.signal_changed().connect([&] {
                if (state.setSearchText(search.get_text())) list->rebuild();
            });
            content.pack_start(search, Gtk::PACK_SHRINK);
        }
        content.pack_start(list->widget(), Gtk::PACK_EXPAND_WIDGET);
        list->list().signal_row_activated().connect([&](Gtk::ListBoxRow* row) {
            auto entry = list->entryOf(row);
            // A second activation before the dialog is gone must not call the owner again; setting
            // the choice before the callback also covers one that arrives during it.
            if (!entry || picked) return;
            picked = *entry;
            // The owner hears of the choice while the dialog is still up, then it closes; a
            // failing owner is logged and the dialog still closes with the choice.
            try {
                if (onPick) onPick(*entry);
            } catch (const std::exception& e) {
                Logger::instance().error("The choice of the select dialog could not be taken", e.what());
            }
            dialog.response(kSelectPickedResponse);
        });
    } else {
        empty.set_text(view.emptyText.value_or(tr("No items available", "没有可选项", "項目がありません", "No hay elementos disponibles")));
        empty.set_margin_top(16);
        empty.set_margin_bottom(16);
        empty.set_margin_start(16);
        empty.set_margin_end(16);
        empty.set_line_wrap(true);
        content.pack_start(empty, Gtk::PACK_SHRINK);
    }
    if (view.showCancel) {
        Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
        setAccessibleName(*cancel, cancel->get_label());
    }
    content.show_all();
    // The search field is in the dialog just when there is a list, so with the empty text there is
    // nothing to focus.
    if (view.showSearch && list) search.grab_focus();

    const int response = co_await awaitDialogResponse(dialog, over);
    // Cancel and closing give none, and so does the "none" entry through the inner optional. The
    // owner can tell them apart by onPick, which runs for the "none" entry but not for a
    // dismissal.
    if (response != kSelectPickedResponse || !picked) co_return std::nullopt;
    co_return *picked;
}

}  // namespace ksv
