// The value cipher over the signed-in profile's master key, for the sync steps that encrypt and
// decrypt; none while there is no token repository or no key. A caller that changed the key
// invalidates it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class SecHelper;
class TokenRepository;

extern const Provider<std::shared_ptr<SecHelper>> secHelperProvider;

// A new key, stored through the repository (waiting for the keyring; a refusal fails the call);
// returns its bytes.
Task<std::vector<std::uint8_t>> generateAndStoreMasterKey(std::shared_ptr<TokenRepository> tokens);

}  // namespace ksv
