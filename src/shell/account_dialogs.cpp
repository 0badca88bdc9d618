/*
 * Builds each dialog as a local of its coroutine, waits for a response and turns it into an
 * optional answer, where none means the user backed out. The dialog and the raw pointers to its
 * managed fields stay valid across the waits because they live until the coroutine ends. The
 * credentials and key dialogs loop: a refused entry fills the error label under its field and the
 * same dialog is awaited again, with the typed text intact. The upload dialog has nothing to
 * refuse and waits once.
 */
#include "shell/account_dialogs.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/modal_dialog.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "platform/texts.hpp"
#include "shell/account_widgets.hpp"
#include "shell/sync_card_rules.hpp"

namespace ksv {

namespace {

std::string cancelText() { return tr("Cancel", "取消", "キャンセル", "Cancelar"); }

// Adds a hidden error label at the current end of the box, so it must be called right after the
// field it belongs to. The box owns the label; the returned pointer is for later updates.
Gtk::Label* newFieldError(Gtk::Box& into) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->get_style_context()->add_class("ksv-account-error");
    // Keeps the label hidden through the dialog's later show_all(); showFieldError() makes it
    // visible when there is a message.
    label->set_no_show_all(true);
    into.pack_start(*label, Gtk::PACK_SHRINK);
    return label;
}

// Without a message the label is emptied and hidden, so a field that has been corrected loses its
// old error and takes no space.
void showFieldError(Gtk::Label& label, const std::optional<std::string>& message) {
    label.set_text(message.value_or(""));
    label.set_visible(message.has_value());
}

// A field label above a text entry, the entry named after the label.
Gtk::Entry* newDialogField(Gtk::Box& into, const std::string& label, const std::string& hint) {
    auto* caption = Gtk::make_managed<Gtk::Label>(label);
    caption->set_xalign(0);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_placeholder_text(hint);
    // Enter in the field triggers the dialog's default button, which each caller picks with
    // set_default_response().
    entry->set_activates_default(true);
    setAccessibleName(*entry, label);
    into.pack_start(*caption, Gtk::PACK_SHRINK);
    into.pack_start(*entry, Gtk::PACK_SHRINK);
    return entry;
}

// The show/hide toggle at the end of a password entry.
void makePasswordEntry(Gtk::Entry& entry) {
    entry.set_visibility(false);
    entry.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    entry.set_icon_from_icon_name("view-reveal-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    entry.set_icon_activatable(true, Gtk::ENTRY_ICON_SECONDARY);
    // The handler belongs to the entry's own signal, so the captured reference lasts as long as
    // the handler can run.
    entry.signal_icon_release().connect([&entry](Gtk::EntryIconPosition, const GdkEventButton*) {
        // Visibility flips first and the icon follows the new state: a hidden password becomes
        // visible and the icon turns to "view-conceal-symbolic", and the next press reverses both.
        entry.set_visibility(!entry.get_visibility());
        entry.set_icon_from_icon_name(entry.get_visibility() ? "view-conceal-symbolic" : "view-reveal-symbolic",
                                      Gtk::ENTRY_ICON_SECONDARY);
    });
}

// The style sheets are ensured here, before callers add widgets that use their classes. A default
// height of -1 leaves the height to the content.
void prepareDialog(Gtk::Dialog& dialog, const std::string& title) {
    ensureSharedWidgetCss();
    ensureAccountScreenCss();
    dialog.set_title(title);
    dialog.set_resizable(false);
    dialog.set_default_size(380, -1);
    Gtk::Box& content = *dialog.get_content_area();
    content.set_border_width(16);
    content.set_spacing(8);
}

// The response number is what the waiting loop later compares, so it must differ between the
// buttons of one dialog.
Gtk::Button* addDialogButton(Gtk::Dialog& dialog, const std::string& label, int response) {
    Gtk::Button* button = dialog.add_button(label, response);
    setAccessibleName(*button, label);
    return button;
}

}  // namespace

// The request is taken by value because the coroutine reads it after the caller's statement may
// have ended. The widget behind `over` is used again on each wait and must outlive the dialog.
Task<std::optional<CredentialsAnswer>> showCredentialsDialog(Gtk::Widget* over, CredentialsRequest request) {
    Gtk::Dialog dialog;
    prepareDialog(dialog, request.title);
    dialog.set_name("credentials-dialog");
    Gtk::Box& content = *dialog.get_content_area();
    Gtk::Label message;
    // Escaping keeps characters such as "&" or "<" in the message from being parsed as markup.
    message.set_markup("<b>" + Glib::Markup::escape_text(request.message) + "</b>");
    message.set_xalign(0);
    message.set_line_wrap(true);
    message.set_max_width_chars(44);
    content.pack_start(message, Gtk::PACK_SHRINK);
    // Both pointers stay null with a fixed user name; the focus, validation and error steps below
    // test them to tell the two forms apart.
    Gtk::Entry* username = nullptr;
    Gtk::Label* usernameError = nullptr;
    if (request.fixedUsername) {
        auto* name = Gtk::make_managed<Gtk::Label>(*request.fixedUsername);
        name->set_xalign(0);
        content.pack_start(*name, Gtk::PACK_SHRINK);
    } else {
        const std::string label = tr("Username", "用户名", "ユーザー名", "Usuario");
        username = newDialogField(content, label, label);
        username->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
        usernameError = newFieldError(content);
    }
    Gtk::Entry* password = newDialogField(content, tr("Password", "密码", "パスワード", "Contraseña"),
                                          tr("Enter your password", "请输入密码", "パスワードを入力", "Ingresa tu contraseña"));
    makePasswordEntry(*password);
    Gtk::Label* passwordError = newFieldError(content);
    addDialogButton(dialog, cancelText(), Gtk::RESPONSE_CANCEL);
    Gtk::Button* confirm = addDialogButton(dialog, request.confirmLabel, Gtk::RESPONSE_ACCEPT);
    confirm->get_style_context()->add_class("suggested-action");
    dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
    // Comes after all packing so that everything added is shown, apart from the error labels.
    // Focus then goes to the first field the user has to fill.
    content.show_all();
    (username ? static_cast<Gtk::Widget*>(username) : password)->grab_focus();

    for (;;) {
        const int response = co_await awaitDialogResponse(dialog, over);
        // Anything but the confirm button counts as cancelling, including closing the window.
        if (response != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
        // None, rather than an empty string, tells the validation that there is no name field; an
        // empty string would be refused as a blank name.
        const std::optional<std::string> typedName =
            username ? std::optional<std::string>(username->get_text()) : std::nullopt;
        const CredentialsErrors errors = validateCredentials(typedName, password->get_text());
        // Both labels are updated on each round, so fixing the name clears its message even while
        // the password is still refused.
        if (usernameError) showFieldError(*usernameError, errors.username);
        showFieldError(*passwordError, errors.password);
        if (!errors.any()) {
            // The password as typed; only the name is trimmed.
            co_return credentialsAnswer(typedName, password->get_text());
        }
    }
}

Task<std::optional<std::string>> showAddKeyDialog(Gtk::Widget* over) {
    const std::string title = tr("Add Key", "添加密钥", "キーを追加", "Agregar clave");
    Gtk::Dialog dialog;
    prepareDialog(dialog, title);
    dialog.set_name("add-key-dialog");
    Gtk::Box& content = *dialog.get_content_area();
    Gtk::Label intro(tr("Enter a key below, or generate a new one.", "请输入密钥，或生成一个新的密钥",
                        "キーを入力するか、新しいキーを生成してください。", "Ingrese una clave o genere una nueva."));
    intro.set_xalign(0);
    intro.set_line_wrap(true);
    intro.set_margin_bottom(12);
    content.pack_start(intro, Gtk::PACK_SHRINK);
    Gtk::Entry* key = newDialogField(content, tr("Key", "密钥", "キー", "Clave"),
                                     tr("Enter key", "输入密钥", "キーを入力", "Ingresar clave"));
    key->set_width_chars(44);
    Gtk::Label* error = newFieldError(content);
    // GTK's predefined responses are negative, so a positive number cannot collide with Cancel or
    // OK.
    constexpr int kGenerateResponse = 1;
    addDialogButton(dialog, cancelText(), Gtk::RESPONSE_CANCEL);
    addDialogButton(dialog, tr("Generate", "生成", "生成", "Generar"), kGenerateResponse);
    Gtk::Button* ok = addDialogButton(dialog, tr("OK", "确定", "OK", "Aceptar"), Gtk::RESPONSE_OK);
    ok->get_style_context()->add_class("suggested-action");
    dialog.set_default_response(Gtk::RESPONSE_OK);
    content.show_all();
    key->grab_focus();

    for (;;) {
        const int response = co_await awaitDialogResponse(dialog, over);
        // Generating ignores whatever is in the key field; the text is neither checked nor
        // returned.
        if (response == kGenerateResponse) co_return std::string(kGenerateKeyAnswer);
        if (response != Gtk::RESPONSE_OK) co_return std::nullopt;
        // The check yields either the text to return or a refusal. A refusal falls through to the
        // error label and the loop waits again.
        auto checked = addKeyDialogConfirm(key->get_text());
        if (auto* text = std::get_if<std::string>(&checked)) co_return *text;
        showFieldError(*error, std::get<AddKeyRefusal>(checked).message);
    }
}

Task<std::optional<FullUploadChoice>> showFullUploadDialog(Gtk::Widget* over, bool hasKey) {
    Gtk::Dialog dialog;
    prepareDialog(dialog, tr("Full Upload", "全量上传", "全量アップロード", "Subida completa"));
    dialog.set_name("full-upload-dialog");
    Gtk::Box& content = *dialog.get_content_area();
    Gtk::CheckButton syncAll(tr("Enable sync for all items", "对所有内容启用同步", "すべての項目で同期を有効化",
                                "Activar sincronización para todos los elementos"));
    content.pack_start(syncAll, Gtk::PACK_SHRINK);
    IconNoteRow note(hasKey ? "changes-prevent-symbolic" : "changes-allow-symbolic",
                     hasKey ? tr("Data will be encrypted during this upload", "本次将会加密上传",
                                 "このアップロードではデータが暗号化されます",
                                 "Los datos se cifrarán durante esta subida")
                            : tr("No encryption key set. Data will NOT be encrypted during upload.",
                                 "没有设置加密密钥，上传时将不会加密",
                                 "暗号化キーが設定されていません。アップロード時にデータは暗号化されません。",
                                 "No hay clave de cifrado. Los datos NO se cifrarán durante la subida."));
    content.pack_start(note.widget(), Gtk::PACK_SHRINK);
    // Both tiles are built even when a key exists, because the result reads `generate` either way.
    // It is declared first since `plain` is given its address, and locals are destroyed in reverse
    // order.
    KeyChoiceTile generate(tr("Generate key and encrypt upload", "生成加密密钥，然后加密上传",
                              "キーを生成して暗号化アップロード", "Generar clave y cifrar subida"),
                           FullUploadKeyChoice::generate, nullptr);
    KeyChoiceTile plain(tr("Upload without encryption", "不加密直接上传", "暗号化せずにアップロード",
                           "Subir sin cifrar"),
                        FullUploadKeyChoice::none, &generate);
    // With a key already set there is nothing to choose, so the tiles stay out of the dialog.
    if (!hasKey) {
        content.pack_start(generate.widget(), Gtk::PACK_SHRINK);
        content.pack_start(plain.widget(), Gtk::PACK_SHRINK);
    }
    // Sealing is the safe default: a clear-text upload is only ever a deliberate choice.
    generate.select();
    addDialogButton(dialog, cancelText(), Gtk::RESPONSE_CANCEL);
    Gtk::Button* confirm = addDialogButton(dialog, tr("Confirm", "确认", "確認", "Confirmar"), Gtk::RESPONSE_ACCEPT);
    confirm->get_style_context()->add_class("suggested-action");
    content.show_all();

    const int response = co_await awaitDialogResponse(dialog, over);
    if (response != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
    // The second value asks for a new key. With an existing key it is false although `generate` is
    // still selected; without one it is true unless the user switched to the plain upload.
    co_return FullUploadChoice{syncAll.get_active(), !hasKey && generate.selected()};
}

}  // namespace ksv
