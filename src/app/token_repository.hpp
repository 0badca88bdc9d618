// The signed-in account's token store as the layers below the account screens see it: the
// current access token of the sync service and one refreshed when it is about to expire. The
// account work implements it; tokenRepositoryProvider yields none while no one is signed in.
#pragma once

#include <optional>
#include <string>

#include "platform/task.hpp"

namespace ksv {

class TokenRepository {
public:
    virtual ~TokenRepository() = default;
    // The token to send now; none when there is none.
    virtual Task<std::optional<std::string>> accessToken() = 0;
    // A token refreshed with the service; none when it cannot be refreshed.
    virtual Task<std::optional<std::string>> freshAccessToken() = 0;
};

}  // namespace ksv
