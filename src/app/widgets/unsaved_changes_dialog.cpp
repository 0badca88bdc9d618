/*
 * Turns the question asked before leaving an editor into an awaited optional bool. The texts come
 * from a plain function that needs no widget, and the coroutine keeps the dialog in its own frame
 * until the response arrives.
 */
#include "app/widgets/unsaved_changes_dialog.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "platform/texts.hpp"

namespace ksv {

UnsavedChangesTexts unsavedChangesTexts(bool createCopy) {
    UnsavedChangesTexts t;
    if (createCopy) {
        t.title = tr("Create Copy", "创建副本", "コピーを作成", "Crear copia");
        t.message = tr("Create a copy of this item before exiting?", "退出前要创建此项目的副本吗？",
                       "終了する前にこの項目のコピーを作成しますか？", "¿Crear una copia de este elemento antes de salir?");
    } else {
        t.title = tr("Save Changes", "保存更改", "変更を保存", "Guardar cambios");
        t.message = tr("You have unsaved changes. Do you want to save before exiting?",
                       "您有未保存的更改。退出前要保存吗？", "未保存の変更があります。終了する前に保存しますか？",
                       "Tienes cambios sin guardar. ¿Quieres guardarlos antes de salir?");
    }
    // Both modes share these labels, so in create-copy mode Save stands for making the copy and
    // Discard for leaving without one.
    t.discard = tr("Discard", "放弃", "破棄", "Descartar");
    t.save = tr("Save", "保存", "保存", "Guardar");
    return t;
}

Task<std::optional<bool>> showUnsavedChangesDialog(Gtk::Widget* over, bool createCopy) {
    const UnsavedChangesTexts texts = unsavedChangesTexts(createCopy);
    // The title stands in the title bar; the body is the question alone.
    Gtk::MessageDialog dialog(texts.message, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    dialog.set_title(texts.title);
    setAccessibleName(dialog, texts.title);
    dialog.add_button(texts.discard, Gtk::RESPONSE_REJECT);
    dialog.add_button(texts.save, Gtk::RESPONSE_ACCEPT);
    // Makes Save the default button, so a hasty Enter does not throw edits away.
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    const int answer = co_await awaitDialogResponse(dialog, over);
    if (answer == Gtk::RESPONSE_ACCEPT) co_return true;
    if (answer == Gtk::RESPONSE_REJECT) co_return false;
    // Every other response code, such as GTK's delete event, ends here, which keeps a dismissed
    // dialog distinct from Discard's false.
    co_return std::nullopt;
}

}  // namespace ksv
