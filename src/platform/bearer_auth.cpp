#include "platform/bearer_auth.hpp"

#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// Set on a request whose token came from a refresh, so the token interceptor does not replace it
// with the older one the access-token function may still yield.
constexpr const char* kBearerRefreshedMark = "ksv_refreshed_token";

}  // namespace

struct BearerAuth::State {
    BearerAuthOptions options;
    std::optional<SharedFuture<std::optional<std::string>>> inFlight;
    // The token the last refresh gave, until a request sent with it is refused.
    std::optional<std::string> refreshed;
    std::optional<WallTime> lastFailure;
    Duration backoff = BearerAuth::kInitialBackoff;

    void recordFailure() {
        lastFailure = EventLoop::instance().now();
        if (backoff < std::chrono::seconds(30)) backoff *= 2;
    }
};

namespace {

Task<void> bearerAuthorize(std::shared_ptr<BearerAuth::State> s, HttpRequest& request) {
    if (s->options.clientId)
        if (auto id = s->options.clientId()) request.headers.set("Client-Id", *id);
    if (!s->options.accessToken || request.marks.count(kBearerRefreshedMark)) co_return;
    TokenFunction get = s->options.accessToken;
    const std::optional<std::string> token = co_await get();
    if (token && !token->empty()) request.headers.set("Authorization", "Bearer " + *token);
}

Task<std::optional<std::string>> bearerRefreshOnce(TokenFunction refresh) {
    if (!refresh) co_return std::nullopt;
    co_return co_await refresh();
}

bool bearerPathExcluded(const BearerAuthOptions& options, const std::string& url) {
    return !options.noResendPathPart.empty() && url.find(options.noResendPathPart) != std::string::npos;
}

Task<void> bearerRefreshAndResend(std::shared_ptr<BearerAuth::State> s, HttpErrorContext& context) {
    const HttpError& error = context.error();
    if (error.kind() != HttpError::Kind::badResponse || error.status() != 401) co_return;
    if (context.request().isResend()) co_return;
    const WallTime now = EventLoop::instance().now();
    if (s->lastFailure && now - *s->lastFailure < s->backoff) co_return;

    // A 401 for a request that went out before the last refresh ended is no news: the resend
    // takes that refresh's token. A finished refresh otherwise counts as none in flight, and a
    // 401 after it starts the next one.
    const bool idle = !s->inFlight || s->inFlight->isCompleted();
    const bool replaced = idle && s->refreshed &&
                          context.request().headers.get("Authorization") != "Bearer " + *s->refreshed;
    const bool starter = idle && !replaced;
    std::optional<std::string> token;
    if (replaced) {
        token = s->refreshed;
    } else {
        if (starter)
            s->inFlight = SharedFuture<std::optional<std::string>>::launch(bearerRefreshOnce(s->options.refreshToken));
        const SharedFuture<std::optional<std::string>> refresh = *s->inFlight;
        try {
            token = co_await refresh;
        } catch (const std::exception& e) {
            Logger::instance().warning("Refreshing the access token failed", e.what());
        }
    }

    if (!token || token->empty()) {
        if (starter) s->recordFailure();
        co_return;
    }
    s->refreshed = token;
    s->lastFailure.reset();
    s->backoff = BearerAuth::kInitialBackoff;
    if (bearerPathExcluded(s->options, context.request().url)) co_return;
    context.request().headers.set("Authorization", "Bearer " + *token);
    context.request().marks[kBearerRefreshedMark] = "true";
    try {
        co_await context.resend();
    } catch (const HttpError& again) {
        if (again.kind() != HttpError::Kind::cancelled && s->refreshed == token) s->refreshed.reset();
        if (starter && again.kind() != HttpError::Kind::cancelled) s->recordFailure();
        // Left uncaught, the resend's failure reaches the caller; caught, the first one does.
        if (!s->options.reportFirstFailure || again.kind() == HttpError::Kind::cancelled) throw;
    }
}

}  // namespace

BearerAuth::BearerAuth(BearerAuthOptions options) : s_(std::make_shared<State>()) {
    s_->options = std::move(options);
}

HttpInterceptor BearerAuth::interceptor() const {
    return HttpInterceptor{
        .onRequest = [s = s_](HttpRequest& r) { return bearerAuthorize(s, r); },
        .onError = [s = s_](HttpErrorContext& c) { return bearerRefreshAndResend(s, c); },
    };
}

Duration BearerAuth::backoff() const { return s_->backoff; }
std::optional<WallTime> BearerAuth::lastFailure() const { return s_->lastFailure; }

}  // namespace ksv
