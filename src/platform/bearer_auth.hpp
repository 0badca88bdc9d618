// The bearer token and 401 handling shared by the clients of our own services (inference and
// sync): each request carries "Bearer <token>" from the access-token function when it yields one;
// a 401 answer refreshes the token (one refresh shared by every request that fails meanwhile) and
// resends the request once with the new token. After a failed refresh no refresh is tried for a
// back-off that doubles from 1 s up to 32 s and is reset by a successful one. Times come from the
// loop's clock.
//
// Tokens never reach the log.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/http_client.hpp"
#include "platform/task.hpp"

namespace ksv {

// Yields a token (none when there is none).
using TokenFunction = std::function<Task<std::optional<std::string>>()>;

struct BearerAuthOptions {
    TokenFunction accessToken{};
    TokenFunction refreshToken{};
    // Sent as "Client-Id" on every request while it yields a value.
    std::function<std::optional<std::string>()> clientId{};
    // A 401 on a request whose path contains this text refreshes the token but is not resent
    // (a stream that reconnects by itself); empty: every request is resent.
    std::string noResendPathPart{};
    // When the resend fails: true reports the first failure (the 401), false the resend's own.
    bool reportFirstFailure = false;
};

class BearerAuth {
public:
    static constexpr Duration kInitialBackoff = std::chrono::seconds(1);
    static constexpr Duration kMaxBackoff = std::chrono::seconds(32);

    explicit BearerAuth(BearerAuthOptions options);

    // The interceptor to add to the client; it shares this object's refresh state.
    HttpInterceptor interceptor() const;

    // The back-off now in force (1 s until a refresh fails).
    Duration backoff() const;
    // When the last refresh failed; none after a success.
    std::optional<WallTime> lastFailure() const;

    struct State;

private:
    std::shared_ptr<State> s_;
};

}  // namespace ksv
