// The sign-in and registration page ("/me/email-login"): one form in two modes over the login
// controller; fields are checked only when the form is submitted.
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/route_page.hpp"
#include "app/widgets/accessible.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/texts.hpp"
#include "shell/account_controller.hpp"
#include "shell/account_widgets.hpp"

namespace ksv {

namespace {

// One labelled input of the form: a caption, the entry and an error line under it. The signal
// handler made by makeSecret keeps a pointer to the field, so a field must stay where it was
// built.
struct LoginField {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label caption;
    Gtk::Entry entry;
    Gtk::Label error;

    LoginField() {
        caption.set_xalign(0);
        error.set_xalign(0);
        error.set_line_wrap(true);
        error.get_style_context()->add_class("ksv-account-error");
        // The page calls show_all once while building; without this the empty error lines would
        // appear with it. From here on showError alone decides their visibility.
        error.set_no_show_all(true);
        box.pack_start(caption, Gtk::PACK_SHRINK);
        box.pack_start(entry, Gtk::PACK_SHRINK);
        box.pack_start(error, Gtk::PACK_SHRINK);
    }
    void setTexts(const std::string& label, const std::string& hint) {
        caption.set_text(label);
        entry.set_placeholder_text(hint);
        setAccessibleName(entry, label);
    }
    // No message both clears and hides the line, so an old error leaves no gap in the form.
    void showError(const std::optional<std::string>& message) {
        error.set_text(message.value_or(""));
        error.set_visible(message.has_value());
    }
    void makeSecret() {
        entry.set_visibility(false);
        entry.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
        entry.set_icon_from_icon_name("view-reveal-symbolic", Gtk::ENTRY_ICON_SECONDARY);
        entry.set_icon_activatable(true, Gtk::ENTRY_ICON_SECONDARY);
        // The icon names what a press will do: "reveal" while the text is hidden, "conceal" while
        // it can be read. It is chosen after the flip, from the new visibility.
        entry.signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
            entry.set_visibility(!entry.get_visibility());
            entry.set_icon_from_icon_name(entry.get_visibility() ? "view-conceal-symbolic" : "view-reveal-symbolic",
                                          Gtk::ENTRY_ICON_SECONDARY);
        });
    }
};

// The entries hold the typed text and the controller holds the mode, the errors and the busy
// state. Text moves to the controller through readFields, and everything but the typed text comes
// back through render, so each change of the controller's state here is followed by a render.
class LoginPage final : public RoutePage {
public:
    explicit LoginPage(const RoutePageContext& context)
        : router_(context.router),
          controller_(context.container, [](const std::string& m) { appMessengerKey.showMessage(m); }) {
        ensureAccountScreenCss();
        body_.set_name("login-page");
        column_.set_border_width(24);
        column_.set_halign(Gtk::ALIGN_CENTER);
        column_.set_size_request(420, -1);
        email_.entry.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
        username_.entry.set_icon_from_icon_name("avatar-default-symbolic", Gtk::ENTRY_ICON_PRIMARY);
        password_.entry.set_icon_from_icon_name("system-lock-screen-symbolic", Gtk::ENTRY_ICON_PRIMARY);
        confirmation_.entry.set_icon_from_icon_name("system-lock-screen-symbolic", Gtk::ENTRY_ICON_PRIMARY);
        password_.makeSecret();
        confirmation_.makeSecret();
        for (LoginField* f : {&email_, &username_, &password_, &confirmation_}) column_.pack_start(f->box, Gtk::PACK_SHRINK);
        email_.entry.signal_activate().connect([this] { username_.entry.grab_focus(); });
        username_.entry.signal_activate().connect([this] { password_.entry.grab_focus(); });
        // Enter walks down the visible fields. In login mode the password is the last one, so it
        // submits there; in register mode the confirmation field follows and submits instead.
        password_.entry.signal_activate().connect([this] {
            if (controller_.registerMode()) confirmation_.entry.grab_focus();
            else submit();
        });
        confirmation_.entry.signal_activate().connect([this] { submit(); });
        submit_.get_style_context()->add_class("suggested-action");
        submit_.set_margin_top(12);
        submit_.signal_clicked().connect([this] { submit(); });
        switch_.set_relief(Gtk::RELIEF_NONE);
        switch_.signal_clicked().connect([this] {
            // The typed text is copied before the switch, so the controller changes mode with
            // current fields and not with those of the last submit.
            readFields();
            controller_.switchMode();
            render();
        });
        column_.pack_start(submit_, Gtk::PACK_SHRINK);
        column_.pack_start(switch_, Gtk::PACK_SHRINK);
        body_.pack_start(column_, Gtk::PACK_SHRINK);
        // This has to come before render, which hides the email and confirmation boxes in login
        // mode; a later show_all would bring them back.
        body_.show_all();
        controller_.prefillUsername();
        // The only place where a controller field is written into an entry; render leaves the
        // entries alone, so a language change or a failed submit keeps what was typed.
        username_.entry.set_text(controller_.fields.username);
        render();
    }

    ~LoginPage() override {
        // The typed secrets do not outlive the page.
        password_.entry.set_text("");
        confirmation_.entry.set_text("");
    }

    Gtk::Widget& widget() override { return body_; }
    std::string title() const override { return tr("Login", "登录", "ログイン", "Iniciar sesión"); }
    void languageChanged() override { render(); }

private:
    void readFields() {
        controller_.fields.email = email_.entry.get_text();
        controller_.fields.username = username_.entry.get_text();
        controller_.fields.password = password_.entry.get_text();
        controller_.fields.confirmation = confirmation_.entry.get_text();
    }

    void submit() {
        // Enter and the button both lead here, so a second press during a running submit is
        // dropped before it can overwrite the fields or replace the job.
        if (controller_.busy() || job_.active()) return;
        readFields();
        job_ = start(submitAndClose());
        // Drawn again right after the start, so that a busy controller disables the button at
        // once.
        render();
    }

    Task<void> submitAndClose() {
        const bool close = co_await controller_.submit();
        // Needed on failure as well as success: it shows the errors the submit left and takes the
        // button out of its busy look.
        render();
        if (close) {
            // Popping drops this page with the frame that asked.
            navigateOnLaterTurn(router_, [](Router& r) {
                // A page with nothing beneath it cannot be popped, so it goes to "/me" instead.
                if (r.canPop()) r.pop();
                else r.go("/me");
            });
        }
    }

    void render() {
        const bool reg = controller_.registerMode();
        email_.setTexts(tr("Email", "邮箱", "メールアドレス", "Correo electrónico"),
                        tr("Enter your email", "请输入邮箱", "メールアドレスを入力", "Ingresa tu correo"));
        const std::string userWord = tr("Username", "用户名", "ユーザー名", "Usuario");
        username_.setTexts(userWord, userWord);
        password_.setTexts(tr("Password", "密码", "パスワード", "Contraseña"),
                           tr("Enter your password", "请输入密码", "パスワードを入力", "Ingresa tu contraseña"));
        confirmation_.setTexts(tr("Confirm Password", "确认密码", "パスワードの確認", "Confirmar contraseña"),
                               tr("Re-enter your password", "请再次输入密码", "パスワードを再入力",
                                  "Vuelve a ingresar tu contraseña"));
        // Hiding a box does not clear its entry: text typed in register mode is still there after
        // switching to login and back, and readFields copies it in both modes.
        email_.box.set_visible(reg);
        confirmation_.box.set_visible(reg);
        email_.showError(controller_.errors.email);
        username_.showError(controller_.errors.username);
        password_.showError(controller_.errors.password);
        confirmation_.showError(controller_.errors.confirmation);
        const std::string submitLabel = reg ? tr("Register", "注册", "登録", "Registrarse")
                                            : tr("Login", "登录", "ログイン", "Iniciar sesión");
        // While busy the visible label is empty, so the accessible name below is set from the real
        // label and still tells a screen reader which button this is.
        setButtonContent(submit_, "", controller_.busy() ? std::string() : submitLabel, controller_.busy());
        setAccessibleName(submit_, submitLabel);
        submit_.set_sensitive(!controller_.busy());
        switch_.set_label(reg ? tr("Already have an account?", "已有账号？", "すでにアカウントをお持ちですか？",
                                   "¿Ya tienes cuenta?")
                              : tr("Don't have an account?", "还没有账号？", "アカウントをお持ちでないですか？",
                                   "¿No tienes cuenta?"));
    }

    Router& router_;
    LoginController controller_;
    Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
    LoginField email_, username_, password_, confirmation_;
    Gtk::Button submit_;
    Gtk::Button switch_;
    // Declared last and so destroyed first, before the controller and the widgets that its
    // coroutine uses.
    Job job_;
};

}  // namespace

KSV_ROUTE_PAGE(emailLogin, [](const RoutePageContext& c) { return std::make_unique<LoginPage>(c); });

}  // namespace ksv
