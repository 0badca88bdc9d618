/*
 * Builds a modal dialog from its arguments, waits for the answer inside a coroutine and turns the
 * response number back into the chosen option's value. The buttons carry option indices, so the
 * list must keep its order until the answer arrives.
 */
#include "app/widgets/choice_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include <memory>

#include "app/widgets/filter_styles.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/texts.hpp"

namespace ksv {

// The strings and options are taken by value, so they live in the coroutine frame and stay valid
// across the wait.
Task<std::optional<std::string>> showChoiceDialog(Gtk::Widget* over, std::string title, std::string message,
                                                  std::vector<ChoiceOption> options) {
    ensureFilterWidgetStyles();
    auto dialog = std::make_unique<Gtk::Dialog>(title, true);
    dialog->set_name("choice-dialog");
    dialog->set_resizable(false);
    Gtk::Label text(message);
    text.set_line_wrap(true);
    text.set_max_width_chars(48);
    text.set_xalign(0);
    text.set_margin_start(16);
    text.set_margin_end(16);
    text.set_margin_top(12);
    text.set_margin_bottom(12);
    dialog->get_content_area()->pack_start(text, Gtk::PACK_EXPAND_WIDGET);
    dialog->add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), GTK_RESPONSE_CANCEL);
    // Options answer with their position, so no option's id can meet GTK's negative ones.
    for (std::size_t i = 0; i < options.size(); ++i) {
        Gtk::Button* b = dialog->add_button(options[i].label, static_cast<int>(i));
        if (options[i].value == "delete") b->get_style_context()->add_class("choice-delete");
    }
    dialog->show_all_children();
    const int id = co_await awaitDialogResponse(*dialog, over);
    // With two options, 0 and 1 pick a value; Cancel (-6) or closing the window (-4) gives none.
    if (id < 0 || static_cast<std::size_t>(id) >= options.size()) co_return std::nullopt;
    co_return options[static_cast<std::size_t>(id)].value;
}

}  // namespace ksv
