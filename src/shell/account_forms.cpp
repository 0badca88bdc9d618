/*
 * Checks the account forms and builds what they submit, using plain values without widgets or
 * stored state. Callers validate first and build the submission or answer afterwards, since the
 * building functions trim but do not check.
 */
#include "shell/account_forms.hpp"

#include "platform/regex.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

std::string trimmedCopy(const std::string& text) { return std::string(trimmed(text)); }

std::string enterEmailText() { return tr("Enter your email", "请输入邮箱", "メールアドレスを入力", "Ingresa tu correo"); }
std::string emptyCredentialsText() {
    return tr("Username or password cannot be empty", "用户名或密码不能为空", "ユーザー名またはパスワードが空です",
              "El usuario o la contraseña no pueden estar vacíos");
}
std::string enterPasswordText() {
    return tr("Enter your password", "请输入密码", "パスワードを入力", "Ingresa tu contraseña");
}

}  // namespace

bool isAccountEmail(const std::string& text) {
    // The pattern is compiled once, on the first call.
    static const Regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
    return pattern.matchesWhole(trimmed(text));
}

// Fields are checked independently, so one pass can report several messages.
LoginFormErrors validateLoginForm(const LoginFormFields& fields) {
    LoginFormErrors errors;
    if (fields.registerMode && !isAccountEmail(fields.email)) errors.email = enterEmailText();
    if (trimmed(fields.username).empty()) errors.username = emptyCredentialsText();
    // Counted in characters as the user typed them, blanks included.
    std::size_t characters = 0;
    // Each step advances by the byte length of the decoded character. "héllo" has six bytes but
    // five characters, so it is refused.
    for (std::size_t i = 0; i < fields.password.size(); i += decodeUtf8At(fields.password, i).second) ++characters;
    if (characters < 6) errors.password = enterPasswordText();
    if (fields.registerMode) {
        // An empty confirmation gets its own message instead of being reported as a mismatch.
        if (fields.confirmation.empty())
            errors.confirmation = tr("Re-enter your password", "请再次输入密码", "パスワードを再入力",
                                     "Vuelve a ingresar tu contraseña");
        else if (fields.confirmation != fields.password)
            errors.confirmation = tr("Passwords do not match", "两次输入的密码不一致", "パスワードが一致しません",
                                     "Las contraseñas no coinciden");
    }
    return errors;
}

AccountCredentials submittedCredentials(const LoginFormFields& fields) {
    return {trimmedCopy(fields.username), trimmedCopy(fields.email), fields.password};
}

CredentialsErrors validateCredentials(const std::optional<std::string>& username, const std::string& password) {
    CredentialsErrors errors;
    // An absent name is skipped; a blank one is refused.
    if (username && trimmed(*username).empty()) errors.username = emptyCredentialsText();
    if (password.empty()) errors.password = enterPasswordText();
    return errors;
}

CredentialsAnswer credentialsAnswer(const std::optional<std::string>& typedName, const std::string& password) {
    // " ann " becomes "ann"; no typed name becomes an empty string.
    return {typedName ? trimmedCopy(*typedName) : std::string(), password};
}

std::string accountGreeting(const std::string& username) {
    return tr("Hi, ", "你好，", "こんにちは、", "¡Hola, ") + username + tr("!", "！", "！", "!");
}

}  // namespace ksv
