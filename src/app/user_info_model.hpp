// Who is signed in, as the account service's user endpoint answers.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace ksv {

struct UserInfoModel {
    std::int64_t pk = 0;
    std::string username;
    std::string email;
    std::string firstName;
    std::string lastName;
    bool emailVerified = false;
    std::string role = "user";
    std::vector<std::string> tags;

    // FormatError when `pk`, `username` or `email` is missing or of another kind; the optional
    // keys take their defaults. Any JSON number is accepted as `pk`, truncated.
    static UserInfoModel fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    std::string toString() const;
    friend bool operator==(const UserInfoModel&, const UserInfoModel&) = default;
};

}  // namespace ksv
