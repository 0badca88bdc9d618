// The account page's and the sign-in page's actions, display-free: the sign-in and registration
// submission, signing out and deleting the account, over the token repository and the profile
// state. Outcomes go to the message sink the page hands in (the message bar while it is shown).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/task.hpp"
#include "shell/account_forms.hpp"

namespace ksv {

class ProviderContainer;

using AccountMessageSink = std::function<void(const std::string&)>;

// Signed out: the profile state and the sync repositories that held the account's client.
void markAccountSignedOut(ProviderContainer& container);

class LoginController {
public:
    LoginController(ProviderContainer& container, AccountMessageSink showMessage);

    LoginFormFields fields;
    LoginFormErrors errors;
    bool busy() const { return busy_; }
    bool registerMode() const { return fields.registerMode; }

    // The last signed-in or registered user name, when the repository is already loaded.
    void prefillUsername();
    // Flips the mode; the texts stay, the messages go.
    void switchMode();
    // Validates, then signs in or registers. True when the page is to close (signed in). A
    // second call while one runs does nothing.
    Task<bool> submit();

private:
    ProviderContainer& container_;
    AccountMessageSink showMessage_;
    bool busy_ = false;
};

class AccountController {
public:
    AccountController(ProviderContainer& container, AccountMessageSink showMessage);

    // Never shows a message; the service gets at most the repository's own limit.
    Task<void> logout();
    // `answer` is the credentials dialog's (none: cancelled, nothing is sent).
    Task<void> deleteAccount(std::optional<CredentialsAnswer> answer);

private:
    ProviderContainer& container_;
    AccountMessageSink showMessage_;
};

std::string notConnectedToAccountServerText();

}  // namespace ksv
