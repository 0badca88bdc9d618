// The sync dashboard's conflict lists and what its Conflicts card shows of them. Each list is
// absent until its query stored it; the queries run one after the other, so the sections fill in
// order, and a failed query leaves its list and the ones after it absent (loading) until a reload.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/plan.hpp"
#include "model/plan_category.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_model.hpp"

namespace ksv {

enum class DashboardSection { loading, hidden, shown };

struct DashboardLayout {
    bool noConflicts = false;  // only "No conflicts" under the card's title
    DashboardSection tasks = DashboardSection::loading;
    DashboardSection plansAndProgress = DashboardSection::loading;
    DashboardSection other = DashboardSection::loading;
    friend bool operator==(const DashboardLayout&, const DashboardLayout&) = default;
};

// Counts of the four lists, none while a list is absent.
DashboardLayout dashboardLayout(std::optional<std::size_t> tasks, std::optional<std::size_t> plans,
                                std::optional<std::size_t> accounts, std::optional<std::size_t> categories);

struct SyncDashboardConflicts {
    std::optional<std::vector<TaskModel>> tasks;
    std::optional<std::vector<Plan>> plans;
    std::optional<std::vector<ProgressDebtModel>> accounts;
    std::optional<std::vector<PlanCatg>> categories;

    DashboardLayout layout() const;
};

}  // namespace ksv
