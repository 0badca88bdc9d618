// The countdown store as the screens and the root reach it: the expiry check My Day runs after
// its builds, the root's reload when a downloaded list replaced the stored one, and the start-up
// job that drops ended countdowns.
#pragma once

#include <memory>
#include <vector>

#include "platform/provider.hpp"

namespace ksv {

class CountdownService;
class TaskCountdown;

struct ExpiredCountdownHandler {
    CountdownService* service = nullptr;
    // The countdowns that ran out, finished or continued (and saved), in store order.
    std::vector<std::shared_ptr<TaskCountdown>> handleExpiredCountdowns() const;
};

// StateError "CountdownService not initialized. ..." when the process has no countdown service.
extern const Provider<ExpiredCountdownHandler> handleExpiredCountdownsProvider;

// Reloads the process's countdowns whenever a change applied from outside (not a local one)
// arrives on userPrefChangesProvider. Held by the root for its lifetime.
[[nodiscard]] ProviderSubscription reloadCountdownsOnApplied(ProviderContainer& container);

// Registers "removeEndedCountdowns" with the process's start-up jobs.
void registerCountdownStartupJob();

}  // namespace ksv
