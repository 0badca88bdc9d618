/*
 * Turns the account service's user reply into a UserInfoModel and back, and into one line of text.
 * Reading goes through two helpers, one for keys that must be there and one for texts that may be
 * left out; both treat a JSON null like a missing key. A value of the wrong kind throws
 * FormatError, so a caller gets a complete model or none.
 */
#include "app/user_info_model.hpp"

#include <nlohmann/json.hpp>

#include "platform/errors.hpp"

namespace ksv {

namespace {

// The result points into the caller's json, which must outlive it. The kind of the value is left
// for the caller to check.
const nlohmann::json& userInfoRequired(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) throw FormatError(std::string("User reply without \"") + key + "\"");
    return *it;
}

std::string userInfoText(const nlohmann::json& json, const char* key, std::string fallback) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw FormatError(std::string("User reply: \"") + key + "\" is not a text");
    return it->get<std::string>();
}

}  // namespace

UserInfoModel UserInfoModel::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw FormatError("User reply is not a JSON object");
    UserInfoModel u;
    const auto& pk = userInfoRequired(json, "pk");
    if (!pk.is_number()) throw FormatError("User reply: \"pk\" is not a number");
    // A float is cut toward zero, 12.9 to 12; an integer is read directly, as a detour through
    // double would lose digits above 2^53.
    u.pk = pk.is_number_float() ? static_cast<std::int64_t>(pk.get<double>()) : pk.get<std::int64_t>();
    if (!userInfoRequired(json, "username").is_string() || !userInfoRequired(json, "email").is_string())
        throw FormatError("User reply: \"username\" and \"email\" must be texts");
    // On a const object operator[] needs the key to exist, which the check above has established.
    u.username = json["username"].get<std::string>();
    u.email = json["email"].get<std::string>();
    u.firstName = userInfoText(json, "first_name", "");
    u.lastName = userInfoText(json, "last_name", "");
    u.role = userInfoText(json, "role", "user");
    // Missing or null leaves the member's default, false.
    if (auto it = json.find("email_verified"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) throw FormatError("User reply: \"email_verified\" is not a boolean");
        u.emailVerified = it->get<bool>();
    }
    if (auto it = json.find("tags"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) throw FormatError("User reply: \"tags\" is not a list");
        for (const auto& t : *it) {
            if (!t.is_string()) throw FormatError("User reply: a tag is not a text");
            u.tags.push_back(t.get<std::string>());
        }
    }
    return u;
}

// Writes the same keys fromJson reads. The braces become a JSON object because each inner pair
// starts with a string.
nlohmann::json UserInfoModel::toJson() const {
    return {{"pk", pk},           {"username", username}, {"email", email}, {"first_name", firstName},
            {"last_name", lastName}, {"email_verified", emailVerified}, {"role", role}, {"tags", tags}};
}

std::string UserInfoModel::toString() const {
    std::string tagText;
    for (std::size_t i = 0; i < tags.size(); ++i) tagText += (i ? ", " : "") + tags[i];
    return "UserInfoModel(pk: " + std::to_string(pk) + ", username: " + username + ", email: " + email +
           ", firstName: " + firstName + ", lastName: " + lastName +
           ", emailVerified: " + (emailVerified ? "true" : "false") + ", role: " + role + ", tags: [" + tagText + "])";
}

}  // namespace ksv
