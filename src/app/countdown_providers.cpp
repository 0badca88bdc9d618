/*
 * Connects providers and start-up jobs to the one countdown service of the process; no countdown
 * is stored here. The expiry check and the start-up job need that service to exist, while the
 * reload listener also works without it.
 */
#include "app/countdown_providers.hpp"

#include "app/startup_jobs.hpp"
#include "app/user_pref_changes_provider.hpp"
#include "platform/logger.hpp"
#include "engine/countdown_service.hpp"

namespace ksv {

std::vector<std::shared_ptr<TaskCountdown>> ExpiredCountdownHandler::handleExpiredCountdowns() const {
    return service->handleExpiredCountdowns();
}

const Provider<ExpiredCountdownHandler> handleExpiredCountdownsProvider(
    "handleExpiredCountdownsProvider", [](Ref) { return ExpiredCountdownHandler{&CountdownService::instance()}; },
    Disposal::autoDispose);

ProviderSubscription reloadCountdownsOnApplied(ProviderContainer& container) {
    return container.listen(
        userPrefChangesProvider,
        [](const std::optional<AsyncValue<UserPrefChange>>&, const AsyncValue<UserPrefChange>& next) {
            // Loading and error states carry no value, so hasValue() must be tested before the
            // dereference.
            if (!next.hasValue() || *next.valueOrNull() != UserPrefChange::applied) return;
            // instance() fails when there is no service, hence exists() first.
            if (CountdownService::exists()) CountdownService::instance().reload();
        },
        [](std::exception_ptr e) { Logger::instance().error("The synced preference changes could not be followed", e); });
}

void registerCountdownStartupJob() {
    StartupJobs::instance().add("removeEndedCountdowns", [](ProviderContainer&) -> Task<void> {
        co_await CountdownService::instance().removeEnded();
    });
}

}  // namespace ksv
