#include "sync/sync_wiring.hpp"

#include <algorithm>

#include "app/app_providers.hpp"
#include "app/root_attachments.hpp"
#include "app/user_pref_changes_provider.hpp"
#include "app/user_state_notifier.hpp"
#include "app/widgets/client_names.hpp"
#include "database/app_database.hpp"
#include "engine/day_generation.hpp"
#include "engine/sync_activity.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "sync/connectivity.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"
#include "sync/sync_trigger_provider.hpp"

namespace ksv {

namespace {

Task<void> wiringFirstPass(std::shared_ptr<SyncRepository> repository, AppDatabase* database,
                           std::shared_ptr<InferClient> infer, SettingsModel settings, Logger* logger) {
    (void)co_await repository->syncNow();
    if (!infer) co_return;
    const CivilDate today = wallNowIn(settings.timezone.value_or("")).date;
    DayGenerationOptions options{std::move(settings), false, logger, {}};
    (void)co_await generateDayTasks(*database, today, std::move(infer), std::move(options));
}

// Settles when the signal does, whatever its outcome.
Task<void> wiringAwaitReady(SyncRepository::ReadySignal signal) {
    try {
        (void)co_await signal;
    } catch (const std::exception&) {
        // A failed configuration has no client; the listeners decide what follows.
    }
}

Task<void> wiringRequestSync(std::shared_ptr<SyncRepository> repository) { co_await repository->requestSync(); }

bool wiringNoNetwork(const ConnectivityList* kinds) {
    return kinds && std::find(kinds->begin(), kinds->end(), ConnectivityKind::none) != kinds->end();
}

// The network back after none: the service's "unreachable" verdict was the network's, so it is
// dropped and a pass goes through the engine's trigger, taking up what waited offline. Holds the
// repository only weakly across its waits: a wiring or repository gone meanwhile asks nothing.
Task<void> wiringFollowNetwork(std::weak_ptr<SyncRepository> weak, std::shared_ptr<PreferenceStore> preferences,
                               AsyncValue<ConnectivityList> value, bool cameBack) {
    co_await handleConnectivityValue(SyncStateNotifier::instance(), *preferences, value);
    if (!cameBack) co_return;
    co_await preferences->setBool(std::string(kSyncServerReachableKey), true);
    if (auto repository = weak.lock()) co_await repository->requestSync();
}

class ContainerSyncWiring final : public SyncWiring {
public:
    ContainerSyncWiring(ProviderContainer& container, AppDatabase& database) : container_(container), database_(database) {
        setSyncActivityProbe(
            [] { return SyncStateNotifier::instance().connection() != SyncConnectionState::closed; });
        // The device list the repository keeps (stored rows at first, the service's once
        // refreshed) names the clients in the edit pages' "Last Modified By".
        setClientNamesSource([this] { return container_.read(syncRepositoryBaseProvider)->clientNames(); });
        repository_ = container_.listen(
            syncRepositoryProvider,
            [this](const auto&, const AsyncValue<std::shared_ptr<SyncRepository>>& next) { maybeFirstPass(next); },
            [](std::exception_ptr e) { Logger::instance().error("The sync repository failed", e); }, true);
        triggers_ = container_.listen(
            syncTriggerProvider, [this](const auto&, const AsyncValue<std::uint64_t>& next) {
                if (next.valueOrNull()) requestSync();
            });
        preferences_ = container_.listen(userPrefChangesProvider,
                                         [this](const auto&, const AsyncValue<UserPrefChange>& next) {
                                             const UserPrefChange* change = next.valueOrNull();
                                             if (change && *change == UserPrefChange::localChanged) requestSync();
                                         });
        connectivity_ = container_.listen(
            connectivityProvider, [this](const auto& previous, const AsyncValue<ConnectivityList>& next) {
                const bool cameBack = previous && wiringNoNetwork(previous->valueOrNull()) && next.valueOrNull() &&
                                      !wiringNoNetwork(next.valueOrNull());
                const auto repository = container_.read(syncRepositoryProvider);
                std::weak_ptr<SyncRepository> weak;
                if (const auto* r = repository.valueOrNull()) weak = *r;
                spawn(wiringFollowNetwork(std::move(weak), container_.read(sharedPreferencesProvider), next, cameBack),
                      "following the network connectivity");
            });
        // Signing in or out changes what the repository may do: it is configured again.
        signedIn_ = container_.listen(userStateProvider, [this](const auto& previous, const ProfileState& next) {
            if (!previous || previous->isLoggedIn == next.isLoggedIn) return;
            container_.invalidate(syncRepositoryProvider);
            maybeFirstPass(container_.read(syncRepositoryProvider));
        });
    }
    ~ContainerSyncWiring() override {
        setClientNamesSource({});
        setSyncActivityProbe({});
    }

    bool firstPassStarted() const override { return firstPassStarted_; }

private:
    void maybeFirstPass(const AsyncValue<std::shared_ptr<SyncRepository>>& value) {
        if (firstPassStarted_) return;
        const auto* repository = value.valueOrNull();
        if (!repository || !*repository) return;
        if (!(*repository)->client()) {
            // A configuration that finishes inside the provider's build leaves its value as it
            // was (the same repository), so nothing tells this listener of the client: the
            // pending ready signal does, as it settles with the outcome of that configuration.
            const SyncRepository::ReadySignal signal = (*repository)->ready();
            if (!signal.isCompleted())
                readyWait_ = start(wiringAwaitReady(signal),
                                   [this](Result<void>) { maybeFirstPass(container_.read(syncRepositoryProvider)); });
            return;
        }
        firstPassStarted_ = true;
        firstPass_ = start(wiringFirstPass(*repository, &database_, container_.read(planInferProvider),
                                           container_.read(settingsProvider), container_.read(loggerProvider)),
                           [](Result<void> r) {
                               if (r.error()) Logger::instance().error("The first sync pass failed", r.error());
                           });
    }

    void requestSync() {
        const auto value = container_.read(syncRepositoryProvider);
        const auto* repository = value.valueOrNull();
        if (!repository || !*repository) return;
        spawn(wiringRequestSync(*repository), "requesting a sync pass");
    }

    ProviderContainer& container_;
    AppDatabase& database_;
    bool firstPassStarted_ = false;
    Job firstPass_;
    Job readyWait_;
    ProviderSubscription repository_;
    ProviderSubscription triggers_;
    ProviderSubscription preferences_;
    ProviderSubscription connectivity_;
    ProviderSubscription signedIn_;
};

}  // namespace

std::unique_ptr<SyncWiring> wireSync(ProviderContainer& container, AppDatabase& database) {
    return std::make_unique<ContainerSyncWiring>(container, database);
}

namespace {

const bool kSyncWiringAttached = registerRootAttachment([](ProviderContainer& container, AppDatabase& database) {
    return std::shared_ptr<void>(wireSync(container, database));
});

}  // namespace

}  // namespace ksv
