/*
 * Account calls build a request, await it on one HttpClient and turn the reply into a key, a model
 * or a typed failure. A successful login or registration stores the key that getUser and
 * deleteAccount require and logout sends. Sync tokens take a separate path: both public calls join
 * a running request or launch one, and tokenRequest does the sending and keeps the failure count
 * that sets the next wait.
 */
#include "app/account_api_client.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/account_errors.hpp"
#include "platform/errors.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "platform/service_url.hpp"

namespace ksv {

namespace {

// A missing key, a value of another type and a body that is no object all give nullopt, so callers
// test one thing; an empty string still counts as a text.
std::optional<std::string> accountReplyText(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The answer's JSON; an answer that is none (a proxy's error page, say) fails in the program's
// words, with the parser's own account in the log.
nlohmann::json accountReplyJson(const HttpResponse& reply) {
    try {
        return reply.json();
    } catch (const FormatError& e) {
        Logger::instance().warning("The account service's answer is not JSON", e.what());
        throw AccountFailure(tr("The account service sent an answer that could not be read",
                                "账户服务返回的应答无法读取", "アカウントサービスから読み取れない応答が届きました",
                                "El servicio de cuentas envió una respuesta que no se pudo leer"));
    }
}

// A running shared request counts only until it has finished.
template <typename F>
bool accountRequestRunning(const std::optional<F>& inFlight) {
    return inFlight && !inFlight->isCompleted();
}

}  // namespace

AccountApiClient::AccountApiClient(std::string baseUrl, std::optional<std::string> accountToken)
    : baseUrl_(std::move(baseUrl)), http_(std::make_unique<HttpClient>()), accountToken_(std::move(accountToken)) {
    // An empty token counts as none, so later checks need only ask whether the optional holds a
    // value.
    if (accountToken_ && accountToken_->empty()) accountToken_.reset();
}

// Coroutines that copied this shared flag can outlast the client; the flag tells them that its
// members are gone and must not be touched.
AccountApiClient::~AccountApiClient() { *alive_ = false; }

std::string AccountApiClient::endpoint(const char* path) const {
    return serviceEndpointUrl(baseUrl_, path, "account server");
}

void AccountApiClient::requireToken() const {
    if (!accountToken_) throw StateError(kNotAuthenticated);
}

// A bad response whose body is a JSON object becomes AccountFieldErrors; other failures, such as a
// lost connection or an HTML error page, pass on as the original HttpError.
Task<HttpResponse> AccountApiClient::sendWithFieldErrors(HttpRequest request) {
    try {
        co_return co_await http_->send(std::move(request));
    } catch (const HttpError& e) {
        if (e.kind() == HttpError::Kind::badResponse && e.json() && e.json()->is_object())
            throw AccountFieldErrors::fromJson(*e.json());
        throw;
    }
}

Task<bool> AccountApiClient::login(std::string username, std::string password) {
    nlohmann::json body = {{"username", username}, {"password", password}};
    HttpResponse reply = co_await sendWithFieldErrors(HttpRequest::post(endpoint("/api/auth/login/"), body));
    auto key = accountReplyText(accountReplyJson(reply), "key");
    if (!key) co_return false;
    accountToken_ = std::move(key);
    co_return true;
}

Task<bool> AccountApiClient::registerAccount(std::string username, std::string email, std::string password) {
    // The old key goes before the request, so a failed registration leaves the client without one,
    // whereas a failed login keeps it.
    accountToken_.reset();
    nlohmann::json body = {{"username", username}, {"email", email}, {"password1", password}, {"password2", password}};
    HttpResponse reply = co_await sendWithFieldErrors(HttpRequest::post(endpoint("/api/auth/registration/"), body));
    auto key = accountReplyText(accountReplyJson(reply), "key");
    if (!key) co_return false;
    accountToken_ = std::move(key);
    co_return true;
}

Task<UserInfoModel> AccountApiClient::getUser() {
    requireToken();
    HttpRequest request = HttpRequest::get(endpoint("/api/auth/user/"));
    request.headers.set("Authorization", "Token " + *accountToken_);
    HttpResponse reply;
    try {
        reply = co_await http_->send(std::move(request));
    } catch (const HttpError& e) {
        if (e.json() && e.json()->is_object()) {
            // This call never returns, so the rethrow below is reached only when the error carries
            // no detail text.
            if (auto detail = accountReplyText(*e.json(), "detail")) throwAccountErrorFromDetail(*detail);
        }
        throw;
    }
    co_return UserInfoModel::fromJson(accountReplyJson(reply));
}

Task<void> AccountApiClient::logout() {
    if (!accountToken_) co_return;
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint("/api/auth/logout/");
    request.headers.set("Authorization", "Token " + *accountToken_);
    auto alive = alive_;
    try {
        co_await sendWithFieldErrors(std::move(request));
    } catch (...) {
        // The key is dropped even when the service refuses or cannot be reached; the caller still
        // gets the error.
        if (*alive) accountToken_.reset();
        throw;
    }
    accountToken_.reset();
}

// The request bypasses sendWithFieldErrors, so a refusal reaches the caller as HttpError, not as
// AccountFieldErrors.
Task<void> AccountApiClient::deleteAccount(std::string username, std::string password) {
    requireToken();
    HttpRequest request = HttpRequest::del(endpoint("/api/auth/delete-account/"));
    nlohmann::json body = {{"username", username}, {"password", password}};
    request.setJson(body);
    request.headers.set("Authorization", "Token " + *accountToken_);
    auto alive = alive_;
    // A refused deletion (a mistyped password, no network, a server fault) leaves the account
    // and its key in place, so the user stays signed in and can try again at once.
    co_await http_->send(std::move(request));
    if (*alive) accountToken_.reset();
}

Duration AccountApiClient::refreshBackoff() const {
    if (failedTokenRequests_ <= 0) return Duration::zero();
    // Capping the exponent keeps the shift in range however many failures pile up: 1 failure gives
    // 1 s, 4 give 8 s, and 7 or more give 64 s, cut to 60 s.
    const int exponent = std::min(failedTokenRequests_ - 1, 6);
    return std::min<Duration>(std::chrono::seconds(1LL << exponent), std::chrono::seconds(60));
}

Task<SyncTokenPair> AccountApiClient::tokenRequest(HttpRequest request) {
    co_await sleepFor(refreshBackoff());
    auto alive = alive_;
    try {
        HttpResponse reply = co_await http_->send(std::move(request));
        const nlohmann::json answer = accountReplyJson(reply);
        auto access = accountReplyText(answer, "access");
        auto refresh = accountReplyText(answer, "refresh");
        // Thrown inside the try, so an answer lacking either token counts as a failed request and
        // lengthens the next wait, as does one that is not JSON.
        if (!access || !refresh) throw AccountFailure("Failed to get token: invalid response");
        if (*alive) failedTokenRequests_ = 0;
        co_return SyncTokenPair{std::move(*access), std::move(*refresh)};
    } catch (...) {
        if (*alive) ++failedTokenRequests_;
        throw;
    }
}

Task<SyncTokenPair> AccountApiClient::obtainSyncToken(std::string username, std::string password) {
    nlohmann::json body = {{"username", username}, {"password", password}};
    co_return co_await tokenRequest(HttpRequest::post(endpoint("/api/token/"), body));
}

Task<SyncTokenPair> AccountApiClient::postTokenRefresh(std::string refresh) {
    nlohmann::json body = {{"refresh", refresh}};
    co_return co_await tokenRequest(HttpRequest::post(endpoint("/api/token/refresh/"), body));
}

Task<SyncTokenPair> AccountApiClient::requestSyncTokens(std::string username, std::string password) {
    // The refresh's pair is not used here; waiting for it keeps the two kinds of request from
    // overlapping.
    if (accountRequestRunning(refreshInFlight_)) {
        auto running = *refreshInFlight_;
        co_await running;
    }
    // Checked after the wait, because another caller may have launched an obtain meanwhile; this
    // call then shares that result.
    if (accountRequestRunning(obtainInFlight_)) {
        auto running = *obtainInFlight_;
        co_return co_await running;
    }
    auto obtain = SharedFuture<SyncTokenPair>::launch(obtainSyncToken(std::move(username), std::move(password)));
    obtainInFlight_ = obtain;
    co_return co_await obtain;
}

Task<SyncTokenPair> AccountApiClient::refreshToken(std::string refresh) {
    // An obtain brings a new pair anyway, so its result stands in for the refresh and the given
    // token is not sent.
    if (accountRequestRunning(obtainInFlight_)) {
        auto running = *obtainInFlight_;
        co_return co_await running;
    }
    if (accountRequestRunning(refreshInFlight_)) {
        auto running = *refreshInFlight_;
        co_return co_await running;
    }
    auto started = SharedFuture<SyncTokenPair>::launch(postTokenRefresh(std::move(refresh)));
    // The future stays stored after it finishes; accountRequestRunning keeps a later call from
    // taking its old result.
    refreshInFlight_ = started;
    co_return co_await started;
}

}  // namespace ksv
