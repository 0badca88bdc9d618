// The sync dashboard's conflict lists and what its Conflicts card shows of them. Each list is
// absent until its query stored it; the queries run one after the other, so the sections fill in
// order, and a failed query leaves its list and the ones after it absent (loading) until a reload.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "database/unsettled_rows.hpp"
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
    DashboardSection rows = DashboardSection::loading;
    friend bool operator==(const DashboardLayout&, const DashboardLayout&) = default;
};

// Counts of the lists, none while a list is absent.
DashboardLayout dashboardLayout(std::optional<std::size_t> tasks, std::optional<std::size_t> plans,
                                std::optional<std::size_t> accounts, std::optional<std::size_t> categories,
                                std::optional<std::size_t> rows = std::size_t{0});

// A row settled on the dashboard itself, with the two choices: every rejected row, and every
// conflict that no record tile shows (order rows, day records, progress logs, clipping
// categories and clippings, plan packs, synced preferences, deleted records).
struct DashboardRow {
    UnsettledRow row;
    std::string label;   // what it is and which one: "Progress log: Reading"
    std::string status;  // "Conflict" or "Rejected"
    friend bool operator==(const DashboardRow&, const DashboardRow&) = default;
};

// The rows of `unsettled` (the ten tables) and `preferences` (synced preferences, entity
// "userPreferences", detail = the key) that the dashboard settles itself, in their order: a
// conflicted task, plan, progress account or plan category that is not deleted has its tile, and
// an order row of an unsettled task follows that task.
std::vector<DashboardRow> dashboardRows(const std::vector<UnsettledRow>& unsettled,
                                        const std::vector<UnsettledRow>& preferences);

struct SyncDashboardConflicts {
    std::optional<std::vector<TaskModel>> tasks;
    std::optional<std::vector<Plan>> plans;
    std::optional<std::vector<ProgressDebtModel>> accounts;
    std::optional<std::vector<PlanCatg>> categories;
    std::optional<std::vector<DashboardRow>> rows;

    DashboardLayout layout() const;
};

}  // namespace ksv
