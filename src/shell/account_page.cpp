// The account page ("/me"): who is signed in, the unverified-address warning, the sync card,
// Logout and Delete Account; signed out, the button that opens the sign-in page.
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/route_page.hpp"
#include "app/user_state_notifier.hpp"
#include "app/widgets/accessible.hpp"
#include "database/app_database.hpp"
#include "platform/logger.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "shell/account_controller.hpp"
#include "shell/account_dialogs.hpp"
#include "shell/account_forms.hpp"
#include "shell/account_widgets.hpp"
#include "shell/sync_card.hpp"
#include "shell/user_avatar.hpp"

namespace ksv {

namespace {

// The page's fixed widgets are built once and kept; render() fills and shows or hides them from
// the current user state. The sync card is the exception: it exists while somebody is signed in
// and is created and dropped by render().
class AccountPage final : public RoutePage {
public:
    // Builds the widget tree, connects the buttons, subscribes to the state and draws last, when
    // everything render() touches is in place.
    explicit AccountPage(const RoutePageContext& context)
        : container_(context.container),
          router_(context.router),
          database_(context.database),
          controller_(context.container, [](const std::string& m) { appMessengerKey.showMessage(m); }),
          signIn_("mail-unread-symbolic", signInText(),
                  [this] { navigateOnLaterTurn(router_, [](Router& r) { r.push("/me/email-login"); }); }) {
        ensureAccountScreenCss();
        body_.set_name("account-page");
        // Without horizontal scrolling, long texts have to wrap; the column scrolls vertically
        // when the window is too low.
        scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        column_.set_border_width(24);
        column_.set_halign(Gtk::ALIGN_CENTER);
        column_.set_size_request(520, -1);
        scroller_.add(column_);
        body_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

        email_.get_style_context()->add_class("ksv-account-dim");
        greeting_.get_style_context()->add_class("ksv-account-title");
        header_.set_halign(Gtk::ALIGN_CENTER);
        header_.pack_start(email_, Gtk::PACK_SHRINK);
        avatar_.widget().set_halign(Gtk::ALIGN_CENTER);
        header_.pack_start(avatar_.widget(), Gtk::PACK_SHRINK);
        header_.pack_start(greeting_, Gtk::PACK_SHRINK);
        header_.set_margin_bottom(16);
        column_.pack_start(header_, Gtk::PACK_SHRINK);

        // A managed widget: the warning box deletes it, so no member is needed.
        auto* warningIcon = Gtk::make_managed<Gtk::Image>();
        warningIcon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
        warning_.pack_start(*warningIcon, Gtk::PACK_SHRINK);
        warningTexts_.pack_start(warningTitle_, Gtk::PACK_SHRINK);
        warningTexts_.pack_start(warningText_, Gtk::PACK_SHRINK);
        warningTitle_.set_xalign(0);
        warningTitle_.get_style_context()->add_class("ksv-section-heading");
        warningText_.set_xalign(0);
        warningText_.set_line_wrap(true);
        warningText_.set_max_width_chars(50);
        warning_.pack_start(warningTexts_, Gtk::PACK_EXPAND_WIDGET);
        warning_.get_style_context()->add_class("ksv-account-warning");
        warning_.set_margin_bottom(16);
        column_.pack_start(warning_, Gtk::PACK_SHRINK);
        column_.pack_start(cardHolder_, Gtk::PACK_SHRINK);

        logout_.signal_clicked().connect([this] {
            // A press while signing out is still running is ignored. Assigning a new job is
            // therefore limited to times when the old one has ended.
            if (!logoutJob_.active()) logoutJob_ = start(controller_.logout());
        });
        deleteAccount_.signal_clicked().connect([this] {
            // The job covers the dialog as well as the request, so a second press cannot open
            // another credentials dialog.
            if (!deleteJob_.active()) deleteJob_ = start(confirmDeletion());
        });
        for (Gtk::Button* b : {&logout_, &deleteAccount_}) {
            b->get_style_context()->add_class("ksv-account-sign-in");
            b->set_margin_top(12);
        }
        column_.pack_start(logout_, Gtk::PACK_SHRINK);
        column_.pack_start(deleteAccount_, Gtk::PACK_SHRINK);
        signIn_.widget().set_margin_top(12);
        column_.pack_start(signIn_.widget(), Gtk::PACK_SHRINK);
        // Must precede render(): show_all() makes every fixed widget visible, and render() then
        // hides those that do not fit the state. In the other order a signed-out user would see
        // Logout and the warning.
        body_.show_all();

        auto logged = [](std::exception_ptr e) { Logger::instance().error("The account page could not read its state", e); };
        // The callback ignores the values it is given and lets render() read the state afresh, so
        // there is one path for drawing. It captures the page, which therefore has to hold the
        // subscription.
        userSubscription_ = container_.listen(
            userStateProvider, [this](const std::optional<ProfileState>&, const ProfileState&) { render(); }, logged);
        configSubscription_ = container_.listen(
            serverConfigProvider,
            [this](const std::optional<AsyncValue<ServerConfig>>&, const AsyncValue<ServerConfig>&) { render(); },
            logged);
        // The first drawing does not depend on a change being reported.
        render();
    }

    Gtk::Widget& widget() override { return body_; }
    std::string title() const override { return {}; }
    // render() sets the other texts again, but not the sign-in button's label, so that is renewed
    // here. Dropping the card first makes render() build a new one in the new language when
    // somebody is signed in.
    void languageChanged() override {
        signIn_.setLabel(signInText());
        syncCard_.reset();
        render();
    }

private:
    // Static, so the constructor's initialiser list can use it before the page is complete;
    // languageChanged() takes the same text.
    static std::string signInText() {
        return tr("Sign in with Account", "使用账号登录", "アカウントでログイン", "Iniciar sesión con cuenta");
    }

    // Asks for the credentials and hands them to the controller. No fixed user name is given, so
    // the user must type both the name and the password to confirm.
    Task<void> confirmDeletion() {
        const std::string title = tr("Delete Account", "删除账号", "アカウントを削除", "Eliminar cuenta");
        CredentialsRequest request{title,
                     tr("Your account will be deleted immediately and cannot be recovered.", "账号将被立即删除，无法恢复。",
                        "アカウントはすぐに削除され、復元できません。",
                        "Tu cuenta será eliminada de inmediato y no se podrá recuperar."),
                     tr("Delete", "删除", "削除", "Eliminar"), std::nullopt};
        std::optional<CredentialsAnswer> answer = co_await showCredentialsDialog(&body_, std::move(request));
        // A cancelled dialog passes none on, and the controller then returns without sending
        // anything.
        co_await controller_.deleteAccount(std::move(answer));
    }

    // May run any number of times: it derives each visibility and text from the state it reads,
    // and leaves a card that already fits alone.
    void render() {
        // If the read throws, the default-constructed state is drawn instead, so the page still
        // gets consistent texts and visibility.
        ProfileState user;
        try {
            user = container_.read(userStateProvider);
        } catch (const std::exception& e) {
            Logger::instance().error("The account page could not read the account", e.what());
        }
        if (user.isLoggedIn) {
            email_.set_text(user.email);
            email_.set_visible(true);
            avatar_.setName(user.username);
            greeting_.set_text(accountGreeting(user.username));
            setAccessibleName(avatar_.widget(), user.username);
        } else {
            email_.set_text(tr("Not logged in", "未登录", "未ログイン", "No has iniciado sesión"));
            email_.set_visible(true);
            // Clears the name of the previous user after signing out.
            avatar_.setName(std::nullopt);
            greeting_.set_text(tr("Tap to log in", "点击登录", "タップしてログイン", "Toca para iniciar sesión"));
        }
        // Set even while the warning is hidden, so the texts are in the current language whenever
        // it appears.
        warningTitle_.set_text(tr("Email not verified", "邮箱未验证", "メールアドレスが未確認です",
                                  "Correo electrónico no verificado"));
        warningText_.set_text(tr(
            "Please check your inbox and click the verification link. If you need a new email, visit the website to "
            "resend.",
            "请查看你的邮箱，点击验证邮件里的链接。如果需要重新发送验证邮件，请到网站处理。",
            "受信トレイを確認し、確認メールのリンクをクリックしてください。再送が必要な場合は、ウェブサイトで処理してください。",
            "Revisa tu bandeja de entrada y haz clic en el enlace de verificación. Si necesitas un nuevo correo, visita "
            "el sitio web para reenviarlo."));
        // Needs both conditions: a signed-out user has no address to verify.
        warning_.set_visible(user.isLoggedIn && !user.isEmailVerified);
        logout_.set_label(tr("Logout", "登出", "ログアウト", "Cerrar sesión"));
        deleteAccount_.set_label(tr("Delete Account", "删除账号", "アカウントを削除", "Eliminar cuenta"));
        logout_.set_visible(user.isLoggedIn);
        deleteAccount_.set_visible(user.isLoggedIn);
        signIn_.widget().set_visible(!user.isLoggedIn);
        // Created on the first render after signing in. Later renders find the card and keep it,
        // so a state change such as a newly verified address does not rebuild it.
        if (user.isLoggedIn && !syncCard_) {
            syncCard_ = std::make_unique<SyncCard>(container_, router_, database_);
            cardHolder_.pack_start(syncCard_->widget(), Gtk::PACK_SHRINK);
        } else if (!user.isLoggedIn && syncCard_) {
            // The widget is taken out of its holder while the card still exists; after the reset
            // the reference would be dangling.
            cardHolder_.remove(syncCard_->widget());
            syncCard_.reset();
        }
        cardHolder_.set_visible(user.isLoggedIn);
    }

    // These three are references, so the container, router and database must outlive the page.
    ProviderContainer& container_;
    Router& router_;
    AppDatabase& database_;
    AccountController controller_;

    // Members are destroyed in reverse order, so the outer box goes after the widgets packed into
    // it.
    Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 8};
    Gtk::Label email_;
    UserAvatar avatar_{32};
    Gtk::Label greeting_;
    Gtk::Box warning_{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Box warningTexts_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Label warningTitle_;
    Gtk::Label warningText_;
    Gtk::Box cardHolder_{Gtk::ORIENTATION_VERTICAL, 0};
    // Declared after its holder, so the card is destroyed first. It is empty while signed out,
    // which is how render() knows whether one must be made.
    std::unique_ptr<SyncCard> syncCard_;
    Gtk::Button logout_;
    Gtk::Button deleteAccount_;
    AccountSignInButton signIn_;
    // Declared after the widgets, so both subscriptions end before the widgets that render() would
    // touch are destroyed.
    ProviderSubscription userSubscription_;
    ProviderSubscription configSubscription_;
    // Last, so they stop before anything they use goes.
    Job logoutJob_;
    Job deleteJob_;
};

}  // namespace

// Registers the page under `me`. The factory makes a new page on each call and hands its ownership
// to the caller.
KSV_ROUTE_PAGE(me, [](const RoutePageContext& c) { return std::make_unique<AccountPage>(c); });

}  // namespace ksv
