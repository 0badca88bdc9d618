/*
 * Runs one modal filter dialog from creation to closing inside a single coroutine. The form starts
 * from the filter currently held by filterProvider, and its callbacks write to the notifier or end
 * the dialog by sending it a response. The coroutine then resumes from awaitDialogResponse() and
 * its locals are destroyed. Edits stay in the form until it confirms, so dismissing the dialog
 * needs no rollback.
 */
#include "app/widgets/filter_popup.hpp"

#include <gtkmm/dialog.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "app/filter_providers.hpp"
#include "app/widgets/filter_styles.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/search_form.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

Task<void> showFilterPopup(Gtk::Widget* over, ProviderContainer& container, FilterPopupFields fields) {
    ensureFilterWidgetStyles();
    auto dialog = std::make_unique<Gtk::Dialog>(tr("Filter", "过滤", "フィルタ", "Filtro"), true);
    // The callbacks capture this plain pointer, and the unique_ptr keeps ownership. It stays valid
    // during the wait because the coroutine frame holds the dialog.
    Gtk::Dialog* d = dialog.get();
    dialog->set_name("filter-popup");
    dialog->get_style_context()->add_class("filter-panel");
    dialog->set_default_size(280, -1);
    dialog->set_resizable(false);
    FilterNotifier& notifier = container.notifier(filterProvider);
    SearchFormFields form;
    form.start = container.read(filterProvider);
    form.options = {.simple = fields.simple, .showTags = fields.showTags, .closeOnClear = true};
    form.planTags = std::move(fields.planTags);
    // The filter is stored before the response is sent, so whoever awaits the popup finds the new
    // filter in place.
    form.onConfirm = [&notifier, d](const SearchModel& model) {
        notifier.setFilter(model);
        d->response(GTK_RESPONSE_OK);
    };
    form.clearSource = [&notifier] { notifier.clear(); };
    form.close = [d] { d->response(GTK_RESPONSE_CLOSE); };
    // Form and scroller are declared after the dialog and so are destroyed before it, while their
    // container still exists.
    SearchForm searchForm(std::move(form));
    Gtk::ScrolledWindow scroll;
    scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll.set_propagate_natural_height(true);
    // The popup grows with the form up to 600 and scrolls beyond that.
    scroll.set_max_content_height(600);
    scroll.set_size_request(280, -1);
    searchForm.widget().set_margin_start(16);
    searchForm.widget().set_margin_end(16);
    searchForm.widget().set_margin_top(16);
    searchForm.widget().set_margin_bottom(16);
    scroll.add(searchForm.widget());
    dialog->get_content_area()->pack_start(scroll, Gtk::PACK_EXPAND_WIDGET);
    dialog->show_all_children();
    // A press on the window below reaches the modal popup, which holds the grab; one that is
    // not on the popup itself closes it without changes.
    dialog->signal_button_press_event().connect(
        [d](GdkEventButton* press) {
            GdkWindow* own = d->get_window() ? d->get_window()->gobj() : nullptr;
            // Compares toplevel windows because a press may carry the window of a child control.
            // Returning false leaves presses inside the popup to their normal handling.
            if (!own || !press->window || gdk_window_get_toplevel(press->window) == own) return false;
            d->response(GTK_RESPONSE_CANCEL);
            return true;
        },
        false);
    co_await awaitDialogResponse(*dialog, over);
}

}  // namespace ksv
