// The changes of the synced preferences (countdowns, task shortcuts) applied from outside, for the
// root's listener and the services that reload on them.
#pragma once

#include "model/enums.hpp"
#include "platform/provider.hpp"

namespace ksv {

extern const StreamProvider<UserPrefChange> userPrefChangesProvider;

}  // namespace ksv
