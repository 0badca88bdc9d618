// What the "Relationship" and "Sub Tasks" sections of the task and potential-task pages show,
// without a display: the summary under the section's title, which rows are offered, where the
// plan row leads, and how tall the sub-task list is. Everything reads the form's current value,
// unsaved edits included. Nesting stays one level deep: a task with sub-tasks gets no parent
// picker and a task with a parent no add-sub-task row.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.hpp"
#include "model/progress_debt_model.hpp"
#include "model/ptask.hpp"
#include "model/task_model.hpp"

namespace ksv {

struct RelationRows {
    bool planRow = false;
    // The plan row offers to create a plan from the task (it has none) instead of opening one.
    bool planRowCreatesPlan = false;
    // The route the plan row opens, when it opens one.
    std::optional<std::string> planRoute;
    bool parentPicker = false;
    // Read-only for a potential task: its account comes from its plan.
    bool progressEditable = false;
    bool addSubItemRow = false;
};

RelationRows taskRelationRows(const TaskModel& task, std::size_t subTaskCount);
RelationRows pTaskRelationRows(const PTask& pTask, const Plan& plan);

// The pieces joined by ", " in the current language: "has plan", "progress: " and the account's
// name (with "(Planned)" for a planned task), "has parent task". The account piece is left out
// while the accounts are not loaded (null) or none of them is the linked one.
std::string taskRelationSummary(const TaskModel& task, const std::vector<ProgressDebtModel>* accounts);
// A potential task always has a plan and never a parent task of its own; its account and reason
// are its own link's, else its plan's.
std::string pTaskRelationSummary(const PTask& pTask, const Plan& plan, const std::vector<ProgressDebtModel>* accounts);

// The account and reason the potential task books on: its own link's, else its plan's.
std::optional<Uuid> pTaskProgressAccount(const PTask& pTask, const Plan& plan);

// The pieces every summary is made of, for the task and the plan forms alike: "progress: " and
// the account's name with `suffix` right after it (none while the accounts are not loaded, or
// when none of them is the linked one), and the pieces joined by ", ".
std::optional<std::string> relationAccountPiece(const std::optional<Uuid>& account,
                                                const std::vector<ProgressDebtModel>* accounts,
                                                std::string_view suffix);
std::string joinRelationPieces(const std::vector<std::string>& pieces);

// The sub-task list's height: a row each, at most 360 (the list then scrolls).
inline constexpr int kSubTaskRowHeight = 56;
inline constexpr int kSubItemListMaxHeight = 360;
int subItemListHeight(std::size_t count, int rowHeight = kSubTaskRowHeight);

// The route of a plan's edit page.
std::string planEditRoute(const Uuid& plan);

}  // namespace ksv
