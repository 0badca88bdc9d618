/*
 * Runs the two modal trigger dialogs as coroutines: a menu that picks the kind of a new trigger,
 * and an editing dialog around one trigger editor. Both build their widgets as locals, suspend on
 * awaitDialogResponse and turn the GTK response number into an optional result. The editing dialog
 * copies no trigger data: its editor writes to the controller while the user works, so Save only
 * has to check for messages, and Delete and Cancel only report themselves to the caller. A Save
 * with messages keeps the same dialog open for another try.
 */
#include "plans/trigger_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/trigger_edit_controller.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "plans/trigger_list_port.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// GTK's built-in response ids are negative, so a positive id cannot be mistaken for Cancel, OK or
// the closing of the window.
constexpr int kTriggerDeleteResponse = 1;

// Sizes the dialog from the window it opens over: 80% of its width but at least 320, and a
// scrolling body of at most 70% of its height but at least 200. Over a window of 1000 by 800 the
// dialog is 800 wide and the body between 360 and 560 high.
void sizeTriggerDialog(Gtk::Dialog& dialog, Gtk::ScrolledWindow& body, Gtk::Widget* over) {
    // Used when there is no widget or it has no window, which gives a width of 640 and a body of
    // at most 630.
    int width = 800, height = 900;
    if (over)
        if (Gtk::Window* window = windowOf(*over)) window->get_size(width, height);
    dialog.set_default_size(std::max(320, width * 8 / 10), -1);
    const int most = std::max(200, height * 7 / 10);
    body.set_propagate_natural_height(true);
    body.set_max_content_height(most);
    // GTK requires the minimum not to exceed the maximum, hence the min: over a window 250 high,
    // most is 200 and the minimum drops from 360 to 200 too.
    body.set_min_content_height(std::min(360, most));
}

}  // namespace

// The position of an entry matters beyond the display: showAddTriggerMenu derives its response
// numbers from it and maps them back through the same vector.
std::vector<AddTriggerMenuEntry> addTriggerMenuEntries(const TriggerExample& examples) {
    const std::string prefix = tr("e.g., ", "例如：", "例：", "p. ej., ");
    const auto entry = [&](EasyTriggerPattern p, std::string label, const std::string& a, const std::string& b) {
        // Empty examples are dropped before formatting, so an entry can have two, one or none.
        std::vector<std::string> shown;
        for (const std::string* e : {&a, &b})
            if (!e->empty()) shown.push_back(*e);
        return AddTriggerMenuEntry{p, formatTriggerMenuLabel(label, prefix, shown)};
    };
    return {entry(EasyTriggerPattern::daily, easyTriggerPatternLabel(EasyTriggerPattern::daily), examples.daily, examples.daily2),
            entry(EasyTriggerPattern::weekly, easyTriggerPatternLabel(EasyTriggerPattern::weekly), examples.weekly, examples.weekly2),
            entry(EasyTriggerPattern::monthly, easyTriggerPatternLabel(EasyTriggerPattern::monthly), examples.monthly, examples.monthly2),
            entry(EasyTriggerPattern::yearly, easyTriggerPatternLabel(EasyTriggerPattern::yearly), examples.yearly, examples.yearly2),
            entry(EasyTriggerPattern::whatIf, easyTriggerPatternLabel(EasyTriggerPattern::whatIf), examples.whatIf, examples.whatIf2)};
}

// The examples are taken by value because the coroutine may outlive the caller's argument; the
// dialog and its widgets live in the coroutine frame until a response arrives.
Task<std::optional<EasyTriggerPattern>> showAddTriggerMenu(Gtk::Widget* over, TriggerExample examples) {
    ensureSharedWidgetCss();
    const std::vector<AddTriggerMenuEntry> entries = addTriggerMenuEntries(examples);
    Gtk::Dialog dialog;
    dialog.set_name("add-trigger-menu");
    dialog.set_title(tr("Add Trigger", "添加触发器", "トリガーを追加", "Añadir activador"));
    dialog.set_default_size(520, -1);
    Gtk::Box& area = *dialog.get_content_area();
    Gtk::Box list(Gtk::ORIENTATION_VERTICAL, 0);
    list.set_margin_top(12);
    list.set_margin_bottom(16);
    // Packing a widget that is not managed does not hand over ownership, so the buttons are kept
    // here until the dialog has answered.
    std::vector<std::unique_ptr<Gtk::Button>> buttons;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto button = std::make_unique<Gtk::Button>(entries[i].text);
        button->set_relief(Gtk::RELIEF_NONE);
        if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
            label->set_ellipsize(Pango::ELLIPSIZE_END);
            label->set_xalign(0);
        }
        // An example may end in a blank (a what-if without its condition); the name does not.
        setAccessibleName(*button, std::string(trimmed(entries[i].text)));
        // The index is shifted by 100 into the positive application range: the third entry answers
        // 102 and comes back as index 2. Closing the window gives a negative id, which stays below
        // zero after the subtraction and yields no choice.
        const int response = static_cast<int>(i) + 100;
        button->signal_clicked().connect([&dialog, response] { dialog.response(response); });
        list.pack_start(*button, Gtk::PACK_SHRINK);
        buttons.push_back(std::move(button));
    }
    area.pack_start(list, Gtk::PACK_SHRINK);
    area.show_all();
    const int response = co_await awaitDialogResponse(dialog, over);
    const int index = response - 100;
    if (index < 0 || index >= static_cast<int>(entries.size())) co_return std::nullopt;
    co_return entries[static_cast<std::size_t>(index)].pattern;
}

// Waits in a loop until a response ends the dialog. Save ends it only without messages; any
// response other than Save or Delete counts as cancelled. Edits are already in the controller by
// then, and nothing here takes them back.
Task<std::optional<bool>> showTriggerEditDialog(Gtk::Widget* over, TriggerEditController& controller,
                                                TriggerEditorContext context, bool preferEasyEditor, bool isNew) {
    ensureSharedWidgetCss();
    Gtk::Dialog dialog;
    dialog.set_name("trigger-dialog");
    dialog.set_title(isNew ? tr("Add Trigger", "添加触发器", "トリガーを追加", "Añadir activador")
                           : tr("Edit Trigger", "编辑触发器", "トリガーを編集", "Editar activador"));
    Gtk::ScrolledWindow body;
    body.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    sizeTriggerDialog(dialog, body, over);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
    column.set_margin_start(16);
    column.set_margin_end(16);
    column.set_margin_top(12);
    // Declared after the dialog, body and column, so the editor and its widgets are destroyed
    // before the containers that hold them.
    const std::unique_ptr<TriggerEditorView> editor = buildTriggerEditor(controller, preferEasyEditor, context);
    column.pack_start(editor->widget(), Gtk::PACK_SHRINK);
    Gtk::Label error;
    error.set_name("trigger-dialog-error");
    error.get_style_context()->add_class("ksv-limit-warning");
    error.set_margin_top(8);
    error.set_xalign(0);
    error.set_line_wrap(true);
    // Under the scrolling body rather than at its end, so the message is seen however long the
    // editor is.
    error.set_margin_start(16);
    error.set_margin_end(16);
    body.add(column);
    dialog.get_content_area()->pack_start(body, Gtk::PACK_EXPAND_WIDGET);
    dialog.get_content_area()->pack_start(error, Gtk::PACK_SHRINK);
    if (!isNew) dialog.add_button(tr("Delete", "删除", "削除", "Eliminar"), kTriggerDeleteResponse);
    dialog.add_button(tr("Cancel", "取消", "キャンセル", "Cancelar"), Gtk::RESPONSE_CANCEL);
    dialog.add_button(tr("Save", "保存", "保存", "Guardar"), Gtk::RESPONSE_OK);
    dialog.get_content_area()->show_all();
    // Set after the show_all above, and followed by hide, so a later show_all on the dialog does
    // not bring up the empty message line.
    error.set_no_show_all(true);
    error.hide();
    while (true) {
        const int response = co_await awaitDialogResponse(dialog, over);
        if (response == kTriggerDeleteResponse) co_return false;
        if (response != Gtk::RESPONSE_OK) co_return std::nullopt;
        // The editor's own messages come first, since they can concern input that did not reach
        // the controller; the controller's validation of the current trigger follows. Either kind
        // keeps the dialog open.
        std::vector<std::string> messages = editor->blockingMessages();
        for (std::string& m : controller.validate()) messages.push_back(std::move(m));
        if (messages.empty()) co_return true;
        std::string text;
        for (std::size_t i = 0; i < messages.size(); ++i) text += (i ? "\n" : "") + messages[i];
        error.set_text(text);
        error.show();
    }
}

}  // namespace ksv
