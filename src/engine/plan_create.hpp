// New plans built in memory from a definition and a few values (createPlan), and the plan the
// add sheet's plan draft describes, stored (createPlanFromTempItem).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "model/enums.hpp"
#include "model/plan.hpp"
#include "model/temp_item_state.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;

// What a new plan is made from besides its definition; every member has its default, so
// designated initialisers may leave any out.
struct PlanCreation {
    Uuid uuid{};  // the zero uuid: the insert gives the row a new one
    std::int64_t seq = 0;
    std::optional<Uuid> parentId{};
    std::optional<Uuid> progressId{};
    std::optional<PgReason> pgReason{};
    DateTime createdAt = DateTime::utc(0);
    std::optional<Uuid> category{};
    std::string packPlanPath{};
    bool enableSync = true;
};

// A plan around `model`, not deleted, sync pending at version 0. Its link carries a reason only
// together with a progress account (planned unless another is given).
Plan createPlan(PlanModel model, PlanCreation values = {});

// A plan draft that cannot be stored: its validation texts joined by "; ", or "Parent plan not
// found".
class PlanDraftError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stores a new plan under a new uuid with the key after every stored plan's (all plans
// renumbered first when the keys run out), so it never ties with another plan. Its definition
// is validated first and its parent (the link's) must exist: PlanDraftError otherwise;
// PlanLimitExceededException when the plan limit is reached. Nothing is stored on any error.
Task<Uuid> insertNewPlan(AppDatabase& db, Plan plan);
// The same inside the caller's transaction.
Uuid insertNewPlan(Tx& tx, AppDatabase& db, const Plan& plan);

// The draft's plan (its content as the description, its start time as "HH:mm:ss", a style of
// only its time taken and reminder; its category, account, reason and sync switch), stored by
// insertNewPlan.
Task<Uuid> createPlanFromTempItem(AppDatabase& db, TempItemState draft, std::optional<Uuid> parentId = std::nullopt);

}  // namespace ksv
