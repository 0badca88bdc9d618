// The sync dashboard's actions, display-free: the four conflict lists loaded one after the other
// (each stored before the next query starts), the reload, and "Free up sync space".
#pragma once

#include <functional>
#include <string>

#include "platform/task.hpp"
#include "shell/account_controller.hpp"
#include "shell/sync_dashboard_state.hpp"

namespace ksv {

class AppDatabase;

class SyncDashboardController {
public:
    SyncDashboardController(ProviderContainer& container, AppDatabase& database, AccountMessageSink showMessage);

    const SyncDashboardConflicts& conflicts() const { return conflicts_; }
    bool freeingSpace() const { return freeingSpace_; }

    // A failed query leaves its list and the ones after it absent.
    Task<void> loadConflicts();
    // Every list absent at once, then loaded again.
    Task<void> reload();
    Task<void> freeUpSyncSpace();

    // After each stored list and each change of the flag.
    std::function<void()> onChanged;

private:
    void changed();

    ProviderContainer& container_;
    AppDatabase& database_;
    AccountMessageSink showMessage_;
    SyncDashboardConflicts conflicts_;
    bool freeingSpace_ = false;
};

}  // namespace ksv
