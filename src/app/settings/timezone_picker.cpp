/*
 * Builds a modal dialog with a search field over a list of zone names and waits in a coroutine for
 * its response. The names are read once; each change of the search text rebuilds the rows from
 * them. Activating a row records its name and then responds OK, which ends the wait.
 */
#include "app/settings/timezone_picker.hpp"

#include <gtkmm.h>

#include "app/settings/timezone_names.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/texts.hpp"

namespace ksv {

Task<std::optional<std::string>> showTimezonePicker(Gtk::Widget* over, std::optional<std::string> current) {
    const std::vector<std::string> names = timeZoneNames();
    const std::string title = tr("Select Timezone", "选择时区", "タイムゾーンを選択", "Seleccionar zona horaria");
    Gtk::Dialog dialog(title, true);
    setAccessibleName(dialog, title);
    dialog.set_default_size(420, 520);
    Gtk::SearchEntry search;
    search.set_placeholder_text(tr("Search timezone...", "搜索时区...", "タイムゾーンを検索...", "Buscar zona horaria..."));
    setAccessibleName(search, search.get_placeholder_text());
    Gtk::ListBox list;
    list.set_selection_mode(Gtk::SELECTION_SINGLE);
    // One click activates a row, so it already counts as the choice.
    list.set_activate_on_single_click(true);
    setAccessibleName(list, title);
    Gtk::ScrolledWindow scroller;
    scroller.set_size_request(-1, 400);
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller.add(list);
    auto* content = dialog.get_content_area();
    content->set_spacing(8);
    content->set_border_width(12);
    content->pack_start(search, Gtk::PACK_SHRINK);
    content->pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);
    dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);

    // Holds the names of the rows now in the list, in the same order; the activation handler
    // relies on this to turn a row index into a name.
    std::vector<std::string> shown;
    std::optional<std::string> chosen;
    // Rebuilds the whole list. It captures locals by reference, which works because they live in
    // the coroutine's frame while the dialog is open.
    auto fill = [&] {
        for (auto* child : list.get_children()) {
            list.remove(*child);  // managed: removing it destroys it
        }
        shown = filterTimeZoneNames(names, search.get_text().raw());
        for (const auto& name : shown) {
            auto* row = Gtk::manage(new Gtk::ListBoxRow());
            auto* box = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
            box->set_border_width(6);
            auto* label = new Gtk::Label(name);
            label->set_xalign(0);
            box->pack_start(*Gtk::manage(label), Gtk::PACK_EXPAND_WIDGET);
            const bool isCurrent = current && *current == name;
            if (isCurrent) {
                auto* check = new Gtk::Image();
                check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
                box->pack_end(*Gtk::manage(check), Gtk::PACK_SHRINK);
            }
            row->add(*Gtk::manage(box));
            setAccessibleName(*row, name);
            list.append(*row);
            // Removing the old rows dropped the selection, so it is set again whenever the current
            // zone passes the filter.
            if (isCurrent) list.select_row(*row);
        }
        // New GTK 3 widgets start hidden, and rows added by a later search come after the one
        // show_all on the content.
        list.show_all();
    };
    // The first fill runs with an empty search and so lists every name.
    fill();
    search.signal_search_changed().connect(fill);
    list.signal_row_activated().connect([&](Gtk::ListBoxRow* row) {
        const int i = row ? row->get_index() : -1;
        // A missing row or an index outside the shown names is ignored and the dialog stays open.
        if (i < 0 || i >= static_cast<int>(shown.size())) return;
        // Set the name before responding, since the response ends the wait that reads it.
        chosen = shown[static_cast<std::size_t>(i)];
        dialog.response(Gtk::RESPONSE_OK);
    });
    content->show_all();
    search.grab_focus();
    const int answer = co_await awaitDialogResponse(dialog, over);
    if (answer != Gtk::RESPONSE_OK) co_return std::nullopt;
    co_return chosen;
}

}  // namespace ksv
