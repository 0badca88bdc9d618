// The failures of the account service as callers catch them: the validation messages per field
// of a form, and the `detail` of the user endpoint (an inactive or deleted account apart from
// any other), plus the plain failures with a message of their own.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace ksv {

class AccountFieldErrors : public std::runtime_error {
public:
    using Fields = std::map<std::string, std::vector<std::string>>;
    explicit AccountFieldErrors(Fields fields);
    // From an error body that is a JSON object: a list gives its elements' texts, any other value
    // one text.
    static AccountFieldErrors fromJson(const nlohmann::json& body);
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

class AccountDetailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AccountInactiveError : public AccountDetailError {
public:
    using AccountDetailError::AccountDetailError;
};

// A failure of the account service with a message of its own ("Register failed", ...).
class AccountFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws AccountInactiveError when the text names an inactive or deleted account, else
// AccountDetailError.
[[noreturn]] void throwAccountErrorFromDetail(const std::string& detail);

}  // namespace ksv
