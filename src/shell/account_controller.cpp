/*
 * Carries out the account actions as coroutines over the token repository, which comes from the
 * provider container. Signing in and registering take the repository as it stands and stop with a
 * message when there is none, while signing out and deleting wait for it to load. Signing in,
 * signing out and deleting change the shared user state after the repository call has returned, so
 * an exception from that call leaves the state as it was.
 */
#include "shell/account_controller.hpp"

#include "app/account_errors.hpp"
#include "app/app_providers.hpp"
#include "app/token_repository.hpp"
#include "app/user_state_notifier.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_repository.hpp"

namespace ksv {

namespace {

// Reads the provider without waiting: null while no value is there, so callers must check.
std::shared_ptr<TokenRepository> tokensNow(ProviderContainer& container) {
    const auto value = container.read(tokenRepositoryProvider);
    const auto* tokens = value.valueOrNull();
    return tokens ? *tokens : nullptr;
}

// The figures and the device list after signing in; their failures do not touch the sign-in.
Task<void> refreshSyncFiguresAfterSignIn(std::shared_ptr<SyncRepository> repository) {
    // The by-value shared pointer keeps the repository alive in this coroutine after submit() has
    // returned. A failing refreshMe() also skips refreshClients().
    try {
        co_await repository->refreshMe();
        co_await repository->refreshClients();
    } catch (const std::exception& e) {
        Logger::instance().info(std::string("The sync figures were not refreshed after signing in: ") + e.what());
    }
}

}  // namespace

std::string notConnectedToAccountServerText() {
    return tr("Not connected to account server", "未连接到账号服务器", "アカウントサーバーに接続していません",
              "No conectado al servidor de cuentas");
}

// Runs after the repository call, so the token repository is finished with the account before
// listeners see the signed-out state.
void markAccountSignedOut(ProviderContainer& container) {
    container.notifier(userStateProvider).markLoggedOut();
    container.invalidate(syncRepositoryBaseProvider);
}

LoginController::LoginController(ProviderContainer& container, AccountMessageSink showMessage)
    : container_(container), showMessage_(std::move(showMessage)) {}

void LoginController::prefillUsername() {
    const auto tokens = tokensNow(container_);
    // A missing or empty stored name leaves whatever the field already holds.
    if (tokens && tokens->username() && !tokens->username()->empty()) fields.username = *tokens->username();
}

void LoginController::switchMode() {
    fields.registerMode = !fields.registerMode;
    errors = {};
}

Task<bool> LoginController::submit() {
    // No suspension lies between this check and setting busy_, so a second call on the same loop
    // cannot slip through.
    if (busy_) co_return false;
    errors = validateLoginForm(fields);
    if (errors.any()) co_return false;
    busy_ = true;
    // Clears busy_ on every way out, exceptions included. It refers to the controller's member, so
    // the controller must outlive a running submission.
    struct BusyEnd {
        bool& busy;
        ~BusyEnd() { busy = false; }
    } busyEnd{busy_};

    const std::shared_ptr<TokenRepository> tokens = tokensNow(container_);
    if (!tokens) {
        showMessage_(notConnectedToAccountServerText());
        co_return false;
    }
    // Values and mode are copied before the first suspension, so typing or switching mode during
    // the request does not alter what is sent.
    const AccountCredentials credentials = submittedCredentials(fields);
    const bool registering = fields.registerMode;
    try {
        if (!registering) {
            co_await tokens->login(credentials.username, credentials.password);
            const UserInfoModel user = co_await tokens->refreshUser();
            container_.notifier(userStateProvider).setEmailVerified(user.emailVerified);
            // The account's own address: the sign-in form has no e-mail field.
            container_.notifier(userStateProvider).markLoggedIn(credentials.username, user.email);
            // The refresh is spawned rather than awaited, so the page can close at once; without a
            // loaded sync repository it is skipped.
            const auto repository = container_.read(syncRepositoryProvider);
            if (const auto* r = repository.valueOrNull(); r && *r)
                spawn(refreshSyncFiguresAfterSignIn(*r), "refreshing the sync figures after signing in");
            co_return true;
        }
        co_await tokens->registerAccount(credentials.username, credentials.email, credentials.password);
        showMessage_(tr("Registration successful. Please log in.", "注册成功，请登录。",
                        "登録が完了しました。ログインしてください。", "Registro exitoso. Por favor inicia sesión."));
        // Registering does not sign in: the form returns to sign-in mode with its texts kept, and
        // the result stays false.
        fields.registerMode = false;
        errors = {};
    } catch (const AccountFieldErrors& e) {
        // One line per field, each with the field's name, so two fields' refusals stay apart.
        showMessage_(e.what());
    } catch (const std::exception& e) {
        showMessage_(tr("Login failed", "登录失败", "ログインに失敗しました", "Error de inicio de sesión") + ": " +
                     e.what());
    }
    co_return false;
}

AccountController::AccountController(ProviderContainer& container, AccountMessageSink showMessage)
    : container_(container), showMessage_(std::move(showMessage)) {}

Task<void> AccountController::logout() {
    std::shared_ptr<TokenRepository> tokens;
    try {
        tokens = co_await container_.future(tokenRepositoryProvider);
    } catch (const std::exception& e) {
        // Without the repository nothing can be signed out; the state stays as it is.
        Logger::instance().warning("Signing out found no token repository", e.what());
        co_return;
    }
    // The token repository forgets what this device knew of the account it leaves.
    if (tokens) co_await tokens->logout();
    // Also reached with a null repository, so the profile is still marked signed out.
    markAccountSignedOut(container_);
}

Task<void> AccountController::deleteAccount(std::optional<CredentialsAnswer> answer) {
    if (!answer) co_return;
    const std::string deleteWord = tr("Delete Account", "删除账号", "アカウントを削除", "Eliminar cuenta");
    try {
        const std::shared_ptr<TokenRepository> tokens = co_await container_.future(tokenRepositoryProvider);
        if (!tokens) {
            showMessage_(notConnectedToAccountServerText());
            co_return;
        }
        co_await tokens->deleteAccount(answer->username, answer->password);
        // Skipped when the deletion throws, so a refused password leaves the user signed in.
        markAccountSignedOut(container_);
    } catch (const std::exception& e) {
        showMessage_(deleteWord + ": " + e.what());
    }
}

}  // namespace ksv
