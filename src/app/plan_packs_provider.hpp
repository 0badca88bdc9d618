// The stored plan packages for the package screens and the start-up warm-up: live, by seq,
// deleted ones too while the active filter includes deleted items.
#pragma once

#include <vector>

#include "model/plan_pack.hpp"
#include "platform/provider.hpp"

namespace ksv {

extern const StreamProvider<std::vector<PlanPack>> planPacksProvider;

}  // namespace ksv
