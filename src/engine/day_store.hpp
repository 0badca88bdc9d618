// Storing a generated day, inside the pass's one transaction: the plans' states of the date, the
// user's decisions on the date's potential tasks carried into the built tasks (then the
// potential tasks removed), the tasks with their order rows and parent links, the bookings on
// progress accounts, the removal of tasks whose potential task was abandoned, and finally
// markDayGenerated, which applies the stored states to the plans (diffs, deletion, rotation of
// list and clipping descriptions) and marks the date generated when a state had any effect.
//
// Damaged stored data stays local: a state diff that does not read is logged and not applied
// (the rest of the state still is), and a booking whose account is gone is skipped.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/plan.hpp"
#include "model/plan_state.hpp"
#include "model/ptask.hpp"
#include "model/task_model.hpp"
#include "engine/tasks_from_states.hpp"

namespace ksv {

class AppDatabase;
class Logger;
class Tx;

// What one generation pass shares between its storing step and the reminders after the commit.
struct DayPassContext {
    CivilDate date;
    Logger* logger = nullptr;
    std::vector<Plan> plans;
    std::vector<TaskModel> tasks;        // replaced by their merged form while storing
    std::vector<PlanState> planStates;   // one per plan
    std::vector<Uuid> insertedUuids;     // one per task, in task order
    std::set<Uuid> abandonedPlans;       // plans whose potential task of the date was abandoned
    std::optional<std::string> zone;
};

void storeGeneratedDay(Tx& tx, AppDatabase& db, DayPassContext& ctx);

// Applies the date's stored states to their plans and marks the date, once; nothing is marked
// when no state has an effect.
void markDayGenerated(Tx& tx, AppDatabase& db, const CivilDate& date, Logger* logger = nullptr);

// The plan with the state's diff laid over its definition (the trigger and description of a
// package plan are the package's) and deleted when the state says so. FormatError (or the
// reader's own error) when the patched definition does not read.
Plan applyStateDiff(const PlanState& state, const Plan& plan);
// The plan with its list description advanced (an index going round, or a queue losing its
// head), or none when nothing rotates.
std::optional<Plan> advanceDescIndex(const PlanState& state, const Plan& plan);

// Points each generated entry of a sub-plan at the entry its parent plan generated on the same
// date, or clears its parent when the parent plan made none.
using ParentSetter = std::function<void(const Uuid& entry, const std::optional<Uuid>& parent)>;
void linkGeneratedParents(std::span<const TaskModel> tasks, std::span<const Uuid> uuids, const ParentSetter& setParent);
void linkGeneratedParents(std::span<const PTask> pTasks, std::span<const Uuid> uuids, const ParentSetter& setParent);

// ---- reads and writes over the day's tables ----

// Whether the date's day row exists and is marked generated.
bool isDayGenerated(Tx& tx, AppDatabase& db, const CivilDate& date);
// Writes the plan's definition and deletion over its row (its order key stays).
void updatePlanRow(Tx& tx, AppDatabase& db, const Plan& plan);

// The clipping texts description building reads, over the clipping tables of the transaction.
ClippingTexts clippingTextsOf(Tx& tx, AppDatabase& db);

}  // namespace ksv
