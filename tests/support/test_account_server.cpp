/*
 * Plays the account service from maps in memory: the constructor puts handle on the "/api/"
 * prefix, and handle compares path and method and writes one reply. Two kinds of credential exist
 * side by side. Account keys are random strings looked up in accountKeys_, while tokens carry
 * signed claims, built by signedToken and checked by readToken, which must agree on signing input,
 * encoding and claim names. Lifetimes follow the event loop's clock, so moving a fake clock
 * forward ages the tokens.
 */
#include "support/test_account_server.hpp"

#include <glib.h>

#include "model/uuid.hpp"
#include "platform/base64.hpp"
#include "platform/event_loop.hpp"

namespace ksv::test {

namespace {

using AccountJson = nlohmann::json;

// No padding, as JWT segments have none; readToken puts it back before decoding.
std::string accountBase64Url(std::string_view bytes) {
    return base64::encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                          base64::Alphabet::urlSafe, false);
}

// Returns the 32 raw digest bytes, which may include zeros, so the string is built from a length.
std::string accountHmac(const std::string& key, const std::string& text) {
    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    guint8 digest[32];
    gsize size = sizeof digest;
    g_hmac_get_digest(hmac, digest, &size);
    g_hmac_unref(hmac);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::int64_t accountNowSeconds() { return toEpochMs(EventLoop::instance().now()) / 1000; }

// The body as a JSON object; an empty object for anything else.
AccountJson accountBody(const RecordedRequest& request) {
    AccountJson body = AccountJson::parse(request.body, nullptr, false);
    return body.is_object() ? body : AccountJson::object();
}

// A missing key and a value that is no string both read as empty, so one emptiness test in handle
// covers them.
std::string accountText(const AccountJson& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The secret is random for each object, so a token signed by another instance fails the signature
// check in readToken.
TestAccountServer::TestAccountServer() : secret_(Uuid::generate().toString()) {
    http_.onPrefix("/api/", [this](const RecordedRequest& r, ServerReply& reply) { handle(r, reply); });
}

void TestAccountServer::addUser(const std::string& username, const std::string& password, const std::string& email) {
    users_[username] = User{nextPk_++, password, email.empty() ? username + "@example.com" : email, true};
}

// Only serials handed out before the call are added, so a token issued afterwards has a new serial
// and passes.
void TestAccountServer::expireAccessTokens() {
    // Tokens carry their serial in "jti". Refresh tokens stay good: an expired access token is
    // what a refresh is for.
    revoked_.insert(accessSerials_.begin(), accessSerials_.end());
}

// The flag is read when a credential is used, so keys and tokens issued earlier work again once
// the user is active again. An unknown name is ignored.
void TestAccountServer::setUserInactive(const std::string& username, bool inactive) {
    if (auto it = users_.find(username); it != users_.end()) it->second.active = !inactive;
}

std::string TestAccountServer::signedToken(const std::string& username, const std::string& type, Duration lifetime) {
    const std::string header = accountBase64Url(R"({"alg":"HS256","typ":"JWT"})");
    const std::int64_t now = accountNowSeconds();
    // Must name the serial that ++serial_ gives this token below: with serial_ at 0, both are "1".
    // Otherwise expireAccessTokens would revoke the wrong token.
    if (type == "access") accessSerials_.insert(std::to_string(serial_ + 1));
    const AccountJson claims{{"token_type", type},
                             {"exp", now + std::chrono::duration_cast<std::chrono::seconds>(lifetime).count()},
                             {"iat", now},
                             {"jti", std::to_string(++serial_)},
                             {"username", username}};
    const std::string signingInput = header + "." + accountBase64Url(claims.dump());
    return signingInput + "." + accountBase64Url(accountHmac(secret_, signingInput));
}

// For "a.b.c" the dots are at 1 and 3, so the signing input is "a.b", the payload "b" and the
// signature "c". The signature is compared before the payload is decoded, so the parsing below
// sees only claims signed with secret_.
std::optional<std::pair<std::string, std::string>> TestAccountServer::readToken(const std::string& token) const {
    const auto first = token.find('.');
    const auto second = token.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    const std::string signingInput = token.substr(0, second);
    if (accountBase64Url(accountHmac(secret_, signingInput)) != token.substr(second + 1)) return std::nullopt;
    std::string payload = token.substr(first + 1, second - first - 1);
    while (payload.size() % 4) payload += '=';
    AccountJson claims;
    try {
        const auto bytes = base64::decode(payload, base64::Alphabet::urlSafe);
        claims = AccountJson::parse(std::string(bytes.begin(), bytes.end()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A token ends on the second of its exp: issued at 1000 for 15 minutes, it passes at 1899 and
    // fails at 1900. A missing exp reads as 0 and fails as well.
    if (!claims.is_object() || claims.value("exp", std::int64_t{0}) <= accountNowSeconds()) return std::nullopt;
    if (revoked_.count(claims.value("jti", std::string()))) return std::nullopt;
    return std::make_pair(claims.value("username", std::string()), claims.value("token_type", std::string()));
}

std::optional<std::string> TestAccountServer::userOfBearer(const std::string& authorization) const {
    const std::string prefix = "Bearer ";
    if (!authorization.starts_with(prefix)) return std::nullopt;
    auto token = readToken(authorization.substr(prefix.size()));
    // Refresh tokens pass readToken too, so the type is what keeps them from serving as access
    // tokens.
    if (!token || token->second != "access") return std::nullopt;
    auto it = users_.find(token->first);
    if (it == users_.end() || !it->second.active) return std::nullopt;
    return token->first;
}

std::pair<std::string, std::string> TestAccountServer::issueTokens(const std::string& username) {
    return {signedToken(username, "access", accessLifetime_), signedToken(username, "refresh", std::chrono::hours(24))};
}

std::optional<std::string> TestAccountServer::userOfAccountKey(const RecordedRequest& request) const {
    const std::string header = request.headers.get("Authorization").value_or("");
    if (!header.starts_with("Token ")) return std::nullopt;
    auto it = accountKeys_.find(header.substr(6));
    if (it == accountKeys_.end()) return std::nullopt;
    return it->second;
}

void TestAccountServer::handle(const RecordedRequest& request, ServerReply& reply) {
    const AccountJson body = accountBody(request);
    const std::string& path = request.path;
    const auto credentialsOk = [&](const std::string& username, const std::string& password) {
        auto it = users_.find(username);
        return it != users_.end() && it->second.password == password;
    };

    if (path == "/api/auth/login/" && request.method == "POST") {
        const std::string username = accountText(body, "username");
        AccountJson errors = AccountJson::object();
        // Field problems are gathered first, so one 400 answer names both empty fields;
        // credentials are checked only when both are filled. A braced single string becomes an
        // array of one message.
        if (username.empty()) errors["username"] = {"This field is required."};
        if (accountText(body, "password").empty()) errors["password"] = {"This field is required."};
        if (!errors.empty()) return reply.json(errors, 400);
        if (!credentialsOk(username, accountText(body, "password")))
            return reply.json({{"non_field_errors", {"Unable to log in with provided credentials."}}}, 400);
        const std::string key = Uuid::generate().toString();
        // Each sign-in adds a key; earlier keys of the user stay valid.
        accountKeys_[key] = username;
        return reply.json({{"key", key}});
    }
    if (path == "/api/auth/registration/" && request.method == "POST") {
        const std::string username = accountText(body, "username");
        AccountJson errors = AccountJson::object();
        if (username.empty()) errors["username"] = {"This field is required."};
        else if (users_.count(username)) errors["username"] = {"A user with that username already exists."};
        if (accountText(body, "email").find('@') == std::string::npos) errors["email"] = {"Enter a valid email address."};
        if (accountText(body, "password1").size() < 8) errors["password1"] = {"This password is too short."};
        if (accountText(body, "password1") != accountText(body, "password2"))
            errors["non_field_errors"] = {"The two password fields didn't match."};
        if (!errors.empty()) return reply.json(errors, 400);
        addUser(username, accountText(body, "password1"), accountText(body, "email"));
        // addUser marks the entry verified, so the flag is turned off after it.
        users_.at(username).emailVerified = false;
        const std::string key = Uuid::generate().toString();
        accountKeys_[key] = username;
        return reply.json({{"key", key}}, 201);
    }
    if (path == "/api/auth/user/" && request.method == "GET") {
        auto username = userOfAccountKey(request);
        if (!username) return reply.json({{"detail", "Invalid token."}}, 401);
        // at() finds an entry for every key, because deleting an account also drops its keys.
        const User& user = users_.at(*username);
        if (!user.active) return reply.json({{"detail", "User inactive or deleted."}}, 401);
        return reply.json({{"pk", user.pk}, {"username", *username}, {"email", user.email}, {"first_name", ""},
                           {"last_name", ""}, {"email_verified", user.emailVerified}, {"role", "user"},
                           {"tags", AccountJson::array()}});
    }
    if (path == "/api/auth/logout/" && request.method == "POST") {
        const std::string header = request.headers.get("Authorization").value_or("");
        if (header.starts_with("Token ")) accountKeys_.erase(header.substr(6));
        return reply.json({{"detail", "Successfully logged out."}});
    }
    if (path == "/api/auth/delete-account/" && request.method == "DELETE") {
        auto username = userOfAccountKey(request);
        if (!username) return reply.json({{"detail", "Invalid token."}}, 401);
        if (accountText(body, "username") != *username || !credentialsOk(*username, accountText(body, "password")))
            return reply.json({{"password", {"Wrong password."}}}, 400);
        users_.erase(*username);
        // username is a copy made by userOfAccountKey, so it can still be compared after the user
        // and the keys holding the name are gone.
        std::erase_if(accountKeys_, [&](const auto& entry) { return entry.second == *username; });
        reply.status(204);
        return;
    }
    if (path == "/api/token/" && request.method == "POST") {
        const std::string username = accountText(body, "username");
        if (!credentialsOk(username, accountText(body, "password")) || !users_.at(username).active)
            return reply.json({{"detail", "No active account found with the given credentials"}}, 401);
        auto [access, refresh] = issueTokens(username);
        return reply.json({{"access", access}, {"refresh", refresh}});
    }
    if (path == "/api/token/refresh/" && request.method == "POST") {
        // Counts refused attempts too.
        ++refreshes_;
        const std::string token = accountText(body, "refresh");
        auto read = readToken(token);
        // A refusal returns before the token is marked used, so one refused through
        // refuseRefreshes_ still works once the switch is off. The lookup in users_ turns away
        // tokens of deleted accounts.
        if (refuseRefreshes_ || !read || read->second != "refresh" || usedRefreshTokens_.count(token) ||
            !users_.count(read->first))
            return reply.json({{"detail", "Token is invalid or expired"}, {"code", "token_not_valid"}}, 401);
        // Rotation: a refresh token serves once.
        usedRefreshTokens_.insert(token);
        auto [access, refresh] = issueTokens(read->first);
        return reply.json({{"access", access}, {"refresh", refresh}});
    }
    // A known path with another method ends here too, as does a path without its trailing slash.
    reply.json({{"detail", "Not found."}}, 404);
}

}  // namespace ksv::test
