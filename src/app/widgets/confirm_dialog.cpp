/*
 * Builds a modal question inside a coroutine and turns the response id into an optional bool. The
 * overload taking a bool packs it into options with the destructive style and forwards; the other
 * builds the label and buttons, then suspends in awaitDialogResponse. The dialog and its label are
 * locals of the coroutine frame, so they last through the wait and go when the answer is returned.
 */
#include "app/widgets/confirm_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"

namespace ksv {

Task<std::optional<bool>> showConfirmDialog(Gtk::Widget* over, std::string title, std::string message,
                                            std::string confirmLabel, bool showCancel) {
    return showConfirmDialog(over, std::move(title), std::move(message), std::move(confirmLabel),
                             ConfirmDialogOptions{.showCancel = showCancel, .style = ConfirmStyle::destructive, .widgetName = {}});
}

// Strings and options come by value so that the frame owns them while suspended; `over` is only a
// pointer and is not kept alive by it.
Task<std::optional<bool>> showConfirmDialog(Gtk::Widget* over, std::string title, std::string message,
                                            std::string confirmLabel, ConfirmDialogOptions options) {
    ensureSharedWidgetCss();
    Gtk::Dialog dialog;
    dialog.set_title(title);
    if (!options.widgetName.empty()) dialog.set_name(options.widgetName);
    dialog.set_resizable(false);
    dialog.set_default_size(360, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(12);
    // Plain text: a message quoting a task's content must not be read as markup.
    Gtk::Label body(message);
    body.set_xalign(0);
    body.set_line_wrap(true);
    body.set_max_width_chars(48);
    body.set_selectable(false);
    content.pack_start(body, Gtk::PACK_SHRINK);
    if (options.showCancel) {
        Gtk::Button* cancel = dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
        setAccessibleName(*cancel, cancel->get_label());
    }
    Gtk::Button* confirm = dialog.add_button(confirmLabel, Gtk::RESPONSE_ACCEPT);
    setAccessibleName(*confirm, confirmLabel);
    if (options.style == ConfirmStyle::suggested) {
        confirm->get_style_context()->add_class("suggested-action");
        // GTK looks for existing buttons with this id, so the call must follow add_button.
        dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    } else {
        confirm->get_style_context()->add_class("destructive-action");
    }
    content.show_all();

    const int response = co_await awaitDialogResponse(dialog, over);
    if (response == Gtk::RESPONSE_ACCEPT) co_return true;
    if (response == Gtk::RESPONSE_CANCEL) co_return false;
    // Escape and the window's close button give other ids, such as RESPONSE_DELETE_EVENT, which
    // keeps a dismissal distinct from "Cancel".
    co_return std::nullopt;
}

}  // namespace ksv
