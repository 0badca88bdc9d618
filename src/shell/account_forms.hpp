// The rules of the sign-in form and the credentials dialog, apart from their widgets: which field
// is refused with which message, and what is handed on. The password is used exactly as typed (a
// blank may be part of it); only the user name and the e-mail are trimmed.
#pragma once

#include <optional>
#include <string>

namespace ksv {

struct LoginFormFields {
    bool registerMode = false;
    std::string email;
    std::string username;
    std::string password;
    std::string confirmation;
};

// The message under each field; none where the field is valid.
struct LoginFormErrors {
    std::optional<std::string> email;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> confirmation;
    bool any() const { return email || username || password || confirmation; }
};

// Something, an "@", something, a dot and something, none of it blank or a second "@".
bool isAccountEmail(const std::string& text);
// The e-mail and the confirmation are checked only in register mode.
LoginFormErrors validateLoginForm(const LoginFormFields& fields);

// What a submission sends: user name and e-mail trimmed, the password as typed.
struct AccountCredentials {
    std::string username;
    std::string email;
    std::string password;
};
AccountCredentials submittedCredentials(const LoginFormFields& fields);

// The credentials dialog: the user-name field (absent with a fixed user name) must not be blank,
// the password must not be empty. The message of each refused field.
struct CredentialsErrors {
    std::optional<std::string> username;
    std::optional<std::string> password;
    bool any() const { return username || password; }
};
CredentialsErrors validateCredentials(const std::optional<std::string>& username, const std::string& password);

// The dialog's answer: the trimmed user name ("" with a fixed one) and the password as typed.
struct CredentialsAnswer {
    std::string username;
    std::string password;
    friend bool operator==(const CredentialsAnswer&, const CredentialsAnswer&) = default;
};

// The answer to an accepted dialog: `typedName` none with a fixed user name.
CredentialsAnswer credentialsAnswer(const std::optional<std::string>& typedName, const std::string& password);

// "Hi, " and the name and "!" in the current language.
std::string accountGreeting(const std::string& username);

}  // namespace ksv
