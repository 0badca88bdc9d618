// The write side of the plan page: an edited plan stored with what follows from it, a copy
// stored as a new plan, delete, restore and delete for ever, "Export plan", and the task that
// "Create Task for Today" makes from the plan as edited.
//
// Every operation is one transaction, so a failure (the plan limit, a vanished plan, a parent
// inside the plan's own subtree) leaves the database as it was and reaches the caller with its
// message, and the page stays open to show it. What leaves the database (the clipboard, a
// reminder) happens only after the commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "model/plan.hpp"
#include "model/task_model.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Clipboard;
class PlanEditController;

// A save the plan's links refuse: a parent inside the plan's own subtree.
class PlanLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The row an edited plan is stored as (inside the save's transaction, `parent` is what the
// parent lookup found): a top-level plan keeps the form's category; a sub-plan under its old
// parent the stored plan's; under a new parent that parent's. A parent that no longer exists is
// dropped from the link, and the plan keeps the form's category.
Plan editedPlanRecord(const PlanEditController& form, const std::optional<Plan>& parent);

// Stores the edited plan over its row (nothing when the form is unchanged). When the category
// changed, its sub-plans at every depth, deleted ones too, move to the saved plan's category in
// the same transaction. StateError "Plan not found" when the row is gone; PlanLinkError when the
// parent is the plan itself or lies under it; the definition's validation messages (joined by
// line breaks) as PlanDraftError.
Task<void> saveEditedPlan(AppDatabase& db, const PlanEditController& form);

// Stores the copy form's plan as a new plan (a new uuid, a fresh sync part with the form's sync
// switch, the form's category, link and reason) with a key right after the plan it was copied
// from, and returns the new uuid. PlanLimitExceededException when 100 plans are stored.
Task<Uuid> saveNewPlanCopy(AppDatabase& db, const PlanEditController& form);
// The same for any clone (the plan tile's copy): inserted under a new uuid right after
// `copiedFrom` (after every plan when that is gone).
Task<Uuid> insertPlanCopy(AppDatabase& db, Plan clone, std::optional<Uuid> copiedFrom);

// The page's Save: a copy form stores its copy, any other its edit.
Task<void> savePlanForm(AppDatabase& db, const PlanEditController& form);

// The plan and its sub-plans at every depth into the trash.
Task<void> deletePlan(AppDatabase& db, Uuid plan);
// Brought back with its sub-plans; PlanLimitExceededException (nothing restored) when that
// would pass the plan limit.
Task<void> restorePlan(AppDatabase& db, Uuid plan);
// Removed for ever with its sub-plans and what refers to them.
Task<void> deletePlanForever(AppDatabase& db, Uuid plan);

// The stored definition as compact JSON (what PlanModel::fromJson reads back). StateError
// "Plan not found".
Task<std::string> exportPlanJson(AppDatabase& db, Uuid plan);
// Puts it on the clipboard and returns the message for the bar: "Copied to clipboard", or
// "Error: " and the failure.
Task<std::string> exportPlanToClipboard(AppDatabase& db, Uuid plan, Clipboard& clipboard);

// The task the plan would make on `date`: its description, tags, style, assignment and sync
// switch, its start time resolved on the date in its zone (`fallbackZone` when it has none; an
// empty zone is the machine's), its account and reason, its seq and uuid as plan.
TaskModel taskFromPlan(const Plan& plan, const CivilDate& date, std::string_view fallbackZone);

// "Create Task for Today": the plan's task for `date` (reason proposed), keyed where a new task
// of its day goes, stored with its order row and its booking in one transaction; the reminder is
// armed after the commit (a failure there is logged, the task stays). The new task's uuid.
Task<Uuid> createTaskForTodayFromPlan(AppDatabase& db, CivilDate date, Plan plan, std::string zone);

// Moves the plan at `oldIndex` of the shown list (still holding it) to `newIndex`, the place it
// holds after the move, between its new neighbours (every plan renumbered first when the gap is
// used up). A sub-plan list passes its parent as `start`: a plan moved to the top stays keyed
// above it. The new key; nothing is written (and none returned) when the indices are equal.
// ArgumentError for an index outside the list.
Task<std::optional<std::int64_t>> reorderPlan(AppDatabase& db, std::vector<Plan> shown, std::size_t oldIndex,
                                              std::size_t newIndex, std::optional<Uuid> start = std::nullopt);

}  // namespace ksv
