// The trigger of sync passes after local changes: an event whenever a synced table (progress
// logs aside) holds a pending row after a commit, from SyncDao::watchHasPending on the database
// of databaseProvider.
#pragma once

#include <cstdint>

#include "platform/provider.hpp"

namespace ksv {

// Each event carries its serial number (1, 2, ...) only so that every event reaches the
// provider's listeners (a provider passes on changed values only); the number means nothing else.
extern const StreamProvider<std::uint64_t> syncTriggerProvider;

}  // namespace ksv
