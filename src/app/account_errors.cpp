/*
 * Turns error bodies and detail texts of the account service into typed exceptions, with a
 * readable what() built from the messages per field.
 */
#include "app/account_errors.hpp"

#include <nlohmann/json.hpp>

namespace ksv {

namespace {

std::string accountFieldErrorsText(const AccountFieldErrors::Fields& fields) {
    std::string text;
    // Fields come in name order, one per line: email with "taken" and "bad", then username with
    // "short", gives "email: taken; bad" and "username: short".
    for (const auto& [field, messages] : fields) {
        if (!text.empty()) text += "\n";
        text += field + ": ";
        for (std::size_t i = 0; i < messages.size(); ++i) text += (i ? "; " : "") + messages[i];
    }
    return text;
}

std::string accountJsonText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

AccountFieldErrors::AccountFieldErrors(Fields fields)
    : std::runtime_error(accountFieldErrorsText(fields)), fields_(std::move(fields)) {}

AccountFieldErrors AccountFieldErrors::fromJson(const nlohmann::json& body) {
    Fields fields;
    for (const auto& [key, value] : body.items()) {
        // Creates the entry first, so a field with an empty list is still reported.
        auto& messages = fields[key];
        if (value.is_array()) {
            for (const auto& m : value) messages.push_back(accountJsonText(m));
        } else {
            messages.push_back(accountJsonText(value));
        }
    }
    return AccountFieldErrors(std::move(fields));
}

void throwAccountErrorFromDetail(const std::string& detail) {
    // The search is case-sensitive. Handlers for AccountInactiveError must precede those for its
    // base, AccountDetailError.
    if (detail.find("inactive") != std::string::npos || detail.find("deleted") != std::string::npos)
        throw AccountInactiveError(detail);
    throw AccountDetailError(detail);
}

}  // namespace ksv
