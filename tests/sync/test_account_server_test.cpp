// The test account service the sync tests and ksv_test_servers rely on: its switches (token
// lifetime, refused refreshes, inactive users) must really change what it answers, or tests
// built on them pass without exercising anything.
#include <gtest/gtest.h>

#include <string>

#include "model/deep_json.hpp"
#include "platform/http_client.hpp"
#include "support/test_env.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Asks the fixture's two servers over HTTP, so a test sees both what the account service answers
// and whether the sync service still takes the tokens it issued.
class TestAccountServerTest : public SyncServersFixture {
protected:
    // The status and JSON body of one request, whatever the status.
    std::pair<int, Json> ask(const std::string& method, const std::string& url, const Json& body = nullptr,
                             const std::string& authorization = "") {
        HttpClient http;
        HttpRequest r;
        r.method = method;
        r.url = url;
        // A null `body` sends no body at all, while an empty object is not null and goes out as
        // `{}`.
        if (!body.is_null()) r.setBody(body.dump(), "application/json");
        if (!authorization.empty()) r.headers.set("Authorization", authorization);
        try {
            // Only HttpError is caught below; a request that outlasts the limit of awaitOnLoop
            // throws another error and fails the test.
            const HttpResponse answer = awaitOnLoop(http.send(r));
            // Parsing empty text would throw, so an empty body becomes a null value.
            return {answer.status, answer.body.empty() ? Json() : Json::parse(answer.body)};
        } catch (const HttpError& e) {
            // An error without a status becomes 0, which no expected code equals, and a body that
            // is not JSON gives a discarded value instead of a second exception.
            return {e.status().value_or(0), Json::parse(e.body(), nullptr, false)};
        }
    }
};

TEST_F(TestAccountServerTest, TokensExpireWithTheirLifetimeOnTheLoopsClock) {
    // Installed before the token is issued, so that issue and expiry are measured on the same
    // clock.
    FakeClockScope fakeTime;
    accounts.setAccessLifetime(120s);
    const std::string token = accounts.issueTokens(kUser).first;
    EXPECT_EQ(ask("GET", sync.url("/v1/me"), nullptr, "Bearer " + token).first, 200);
    // One second past the 120 of the lifetime, without any real waiting.
    fakeTime.clock().advance(121s);
    EXPECT_EQ(ask("GET", sync.url("/v1/me"), nullptr, "Bearer " + token).first, 401);
    // A token signed with another key never passes.
    EXPECT_EQ(accounts.userOfBearer("Bearer " + token.substr(0, token.size() - 2) + "xx"), std::nullopt);
}

TEST_F(TestAccountServerTest, RefusedRefreshesAndInactiveUsers) {
    // This `access` hides the fixture's member of the same name; the last check of the test uses
    // it.
    const auto [access, refresh] = accounts.issueTokens(kUser);
    accounts.refuseRefreshes(true);
    EXPECT_EQ(ask("POST", accounts.url("/api/token/refresh/"), Json{{"refresh", refresh}}).first, 401);
    accounts.refuseRefreshes(false);
    // The same refresh token as in the refused call: the refusal must not have used it up.
    const auto renewed = ask("POST", accounts.url("/api/token/refresh/"), Json{{"refresh", refresh}});
    EXPECT_EQ(renewed.first, 200);
    EXPECT_TRUE(renewed.second.contains("access"));

    const auto login = ask("POST", accounts.url("/api/auth/login/"), Json{{"username", kUser}, {"password", "lovelace-1815"}});
    ASSERT_EQ(login.first, 200);
    const std::string key = "Token " + login.second.at("key").get<std::string>();
    // Shows the key working first, so the 401 further down can only come from the switch.
    EXPECT_EQ(ask("GET", accounts.url("/api/auth/user/"), nullptr, key).second.at("username"), kUser);
    accounts.setUserInactive(kUser, true);
    const auto user = ask("GET", accounts.url("/api/auth/user/"), nullptr, key);
    EXPECT_EQ(user.first, 401);
    EXPECT_EQ(user.second.at("detail"), "User inactive or deleted.");
    // The access token dates from when the user was active, and must stop working too.
    EXPECT_EQ(ask("GET", sync.url("/v1/me"), nullptr, "Bearer " + access).first, 401);
}

TEST_F(TestAccountServerTest, ValidationFailuresNameTheirFields) {
    const auto missing = ask("POST", accounts.url("/api/auth/login/"), Json::object());
    EXPECT_EQ(missing.first, 400);
    // A single string in braces is a one-element array here, so each field maps to a list of
    // messages.
    EXPECT_TRUE(deepEquals(missing.second,
                           Json{{"username", {"This field is required."}}, {"password", {"This field is required."}}}))
        << missing.second.dump();
    const auto registered = ask("POST", accounts.url("/api/auth/registration/"),
                                Json{{"username", "grace"}, {"email", "g@example.com"}, {"password1", "hopper-1906"},
                                     {"password2", "hopper-1906"}});
    EXPECT_EQ(registered.first, 201);
    // The key is valid and only the password is wrong, hence a 400 naming the field and not a 401.
    const auto wrongDelete = ask("DELETE", accounts.url("/api/auth/delete-account/"),
                                 Json{{"username", "grace"}, {"password", "nope"}},
                                 "Token " + registered.second.at("key").get<std::string>());
    EXPECT_EQ(wrongDelete.first, 400);
    EXPECT_TRUE(wrongDelete.second.contains("password"));
}

}  // namespace
