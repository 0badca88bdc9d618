// The account as the screens show it: who, whether signed in, whether the e-mail is verified.
#pragma once

#include <string>

namespace ksv {

class TokenRepository;

struct ProfileState {
    std::string username;
    std::string email;
    bool isLoggedIn = false;
    bool isEmailVerified = false;

    // The repository's values; empty texts and false where it holds none.
    static ProfileState fromTokenRepository(const TokenRepository& repository);
    std::string toString() const;
    friend bool operator==(const ProfileState&, const ProfileState&) = default;
};

}  // namespace ksv
