// A real account service for tests and for `ksv_test_servers`: the seven endpoints of sign-in,
// registration, the user, sign-out, account deletion and the sync token pair, on an
// HttpTestServer at 127.0.0.1. Validation failures answer 400 with {field: [messages]}; the sync
// tokens are HS256 JWTs over the loop's clock with a settable lifetime. Switches expire the
// access tokens issued so far, refuse refreshes and make the user inactive.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/test_http_server.hpp"

namespace ksv::test {

class TestAccountServer {
public:
    TestAccountServer();

    std::string url(std::string_view path = "/") const { return http_.url(path); }
    HttpTestServer& http() { return http_; }
    const std::vector<RecordedRequest>& requests() const { return http_.requests(); }

    void addUser(const std::string& username, const std::string& password, const std::string& email = "");
    // Access tokens issued from now on are valid this long (default 15 minutes).
    void setAccessLifetime(Duration lifetime) { accessLifetime_ = lifetime; }
    // Every access token issued so far fails from now on; refresh tokens keep working.
    void expireAccessTokens();
    void refuseRefreshes(bool refuse) { refuseRefreshes_ = refuse; }
    void setUserInactive(const std::string& username, bool inactive);

    // The user a "Bearer <access token>" header value stands for; none for anything else.
    std::optional<std::string> userOfBearer(const std::string& authorization) const;
    // A fresh pair for a user, as POST /api/token/ would answer.
    std::pair<std::string, std::string> issueTokens(const std::string& username);
    std::size_t refreshCount() const { return refreshes_; }

private:
    struct User {
        int pk = 0;
        std::string password;
        std::string email;
        bool active = true;
        // Users seeded by the test are verified; those who register have not followed the link.
        bool emailVerified = true;
    };
    void handle(const RecordedRequest& request, ServerReply& reply);
    std::optional<std::string> userOfAccountKey(const RecordedRequest& request) const;
    std::string signedToken(const std::string& username, const std::string& type, Duration lifetime);
    // The user and type of a token whose signature and lifetime hold.
    std::optional<std::pair<std::string, std::string>> readToken(const std::string& token) const;

    HttpTestServer http_;
    std::string secret_;
    std::map<std::string, User> users_;
    std::map<std::string, std::string> accountKeys_;  // key -> user
    std::set<std::string> revoked_;
    std::set<std::string> accessSerials_;
    std::set<std::string> usedRefreshTokens_;
    Duration accessLifetime_ = std::chrono::minutes(15);
    bool refuseRefreshes_ = false;
    std::size_t refreshes_ = 0;
    int nextPk_ = 1;
    int serial_ = 0;
};

}  // namespace ksv::test
