// The value cipher over the signed-in profile's master key, for the sync steps that encrypt and
// decrypt; none while there is no token repository or no key. A caller that changed the key
// invalidates it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class SecHelper;
class TokenRepository;

extern const Provider<std::shared_ptr<SecHelper>> secHelperProvider;

// A new key, stored through the repository (waiting for the keyring; a refusal fails the call);
// returns its bytes.
Task<std::vector<std::uint8_t>> generateAndStoreMasterKey(std::shared_ptr<TokenRepository> tokens);

// A key the user typed, stored in the one form copyKey gives back, whatever case, dashes or
// surrounding blanks it was typed with. FormatError, and nothing stored, for a text that is not a
// 32-byte key text.
Task<void> storeTypedMasterKey(std::shared_ptr<TokenRepository> tokens, std::string typed);

// How many stored envelopes a typed key is tried against at most.
inline constexpr std::size_t kKeyCheckEnvelopes = 1000;

// Whether a typed key text belongs to this database: true when it opens one of the stored
// envelopes, or when none is stored (nothing to match yet). FormatError for a text that is not a
// 32-byte key text.
Task<bool> typedKeyMatchesStoredData(AppDatabase& database, std::string typed);

}  // namespace ksv
