// The sync dashboard's actions, display-free: the four conflict lists loaded one after the other
// (each stored before the next query starts), the reload, and "Free up sync space".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/task.hpp"
#include "shell/account_controller.hpp"
#include "shell/sync_dashboard_state.hpp"
#include "sync/conflict_resolution.hpp"

namespace ksv {

class AppDatabase;

class SyncDashboardController {
public:
    SyncDashboardController(ProviderContainer& container, AppDatabase& database, AccountMessageSink showMessage);

    const SyncDashboardConflicts& conflicts() const { return conflicts_; }
    bool freeingSpace() const { return freeingSpace_; }
    // The row whose choice runs (one at a time); none while none runs.
    const std::optional<DashboardRow>& resolving() const { return resolving_; }

    // A failed query leaves its list and the ones after it absent.
    Task<void> loadConflicts();
    // Every list absent at once, then loaded again.
    Task<void> reload();
    Task<void> freeUpSyncSpace();
    // One of the two choices for a row of conflicts().rows, once the user confirmed it: settled,
    // the lists load again (the row, and the order rows that followed it, are gone); refused,
    // its message is shown and the row stays.
    Task<void> resolve(DashboardRow row, ResolveChoice choice);

    // After each stored list and each change of the flags.
    std::function<void()> onChanged;
    // Asks (title, message, confirm label); true to go on. Unset: no question.
    std::function<Task<bool>(std::string, std::string, std::string)> confirm;

private:
    void changed();

    ProviderContainer& container_;
    AppDatabase& database_;
    AccountMessageSink showMessage_;
    SyncDashboardConflicts conflicts_;
    bool freeingSpace_ = false;
    std::optional<DashboardRow> resolving_;
};

}  // namespace ksv
