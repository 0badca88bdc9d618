// The HTTP client of the account service: sign-in, registration, the user, sign-out, account
// deletion and the sync token pair. The account token travels as "Token <key>" on the three
// requests that need it. Token requests are shared: callers that come while one is under way get
// its result, a refresh waits for a running obtain, an obtain for a running refresh. After n
// consecutive failed token requests the next waits min(2^(n-1), 60) s of the loop's clock.
//
// Passwords and tokens never reach the log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/user_info_model.hpp"
#include "platform/async.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

class HttpClient;
struct HttpRequest;
struct HttpResponse;

struct SyncTokenPair {
    std::string access;
    std::string refresh;
};

class AccountApiClient {
public:
    static constexpr const char* kNotAuthenticated = "Not authenticated. Call login() or register() first.";

    // `baseUrl` is the account service URL; endpoint paths replace its path.
    AccountApiClient(std::string baseUrl, std::optional<std::string> accountToken);
    ~AccountApiClient();

    const std::optional<std::string>& accountToken() const { return accountToken_; }
    void forgetAccountToken() { accountToken_.reset(); }

    Task<bool> login(std::string username, std::string password);
    Task<bool> registerAccount(std::string username, std::string email, std::string password);
    Task<UserInfoModel> getUser();
    Task<void> logout();
    // The account token is forgotten only once the service has deleted the account.
    Task<void> deleteAccount(std::string username, std::string password);

    Task<SyncTokenPair> requestSyncTokens(std::string username, std::string password);
    Task<SyncTokenPair> refreshToken(std::string refresh);

    // The wait the next token request makes.
    Duration refreshBackoff() const;
    int failedTokenRequests() const { return failedTokenRequests_; }

private:
    void requireToken() const;
    std::string endpoint(const char* path) const;
    Task<HttpResponse> sendWithFieldErrors(HttpRequest request);
    Task<SyncTokenPair> obtainSyncToken(std::string username, std::string password);
    Task<SyncTokenPair> postTokenRefresh(std::string refresh);
    Task<SyncTokenPair> tokenRequest(HttpRequest request);

    std::string baseUrl_;
    std::unique_ptr<HttpClient> http_;
    std::optional<std::string> accountToken_;
    std::optional<SharedFuture<SyncTokenPair>> obtainInFlight_;
    std::optional<SharedFuture<SyncTokenPair>> refreshInFlight_;
    int failedTokenRequests_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
