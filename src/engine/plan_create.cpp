/*
 * Builds plans in memory and stores them one at a time. A draft from the add sheet becomes a
 * definition, then a plan with its link and sync state, and then goes through insertNewPlan, which
 * validates it and checks its parent before the insert. The transaction overload does the real
 * work; the awaitable one only wraps it in a transaction of its own.
 */
#include "engine/plan_create.hpp"

#include <array>
#include <span>
#include <vector>

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "model/plan_validation.hpp"
#include "model/task_date_time.hpp"

namespace ksv {

Plan createPlan(PlanModel model, PlanCreation values) {
    Plan plan;
    plan.model = std::move(model);
    plan.uuid = values.uuid;
    plan.seq = values.seq;
    plan.link.parentId = values.parentId;
    plan.link.progressId = values.progressId;
    // A reason given without a progress account is dropped, and an account without a reason gets
    // planned.
    if (values.progressId) plan.link.pgReason = values.pgReason.value_or(PgReason::planned);
    plan.createdAt = values.createdAt;
    plan.category = values.category;
    plan.packPlanPath = std::move(values.packPlanPath);
    plan.sync = SyncModel{.version = 0, .syncStatus = SyncStatus::pending, .lastModifiedBy = "", .enableSync = values.enableSync};
    return plan;
}

namespace {

PlanModel planModelOfDraft(const TempItemState& draft) {
    PlanModel model;
    StyleModel style;
    style.timeTaken = draft.timeTaken;
    style.reminder = draft.reminder;
    model.style = style;
    if (draft.selectedTime) model.at = formatTimeOfDay(*draft.selectedTime);
    model.desc = draft.content;
    return model;
}

// Two errors "a" and "b" become "a; b", with no separator at either end.
std::string joinedPlanErrors(const std::vector<std::string>& errors) {
    std::string out;
    for (const std::string& e : errors) {
        if (!out.empty()) out += "; ";
        out += e;
    }
    return out;
}

}  // namespace

Uuid insertNewPlan(Tx& tx, AppDatabase& db, const Plan& plan) {
    // Validation needs no database access, so a bad definition is turned down before the parent is
    // looked up.
    if (const auto errors = validate(plan.model); !errors.empty()) throw PlanDraftError(joinedPlanErrors(errors));
    // The parent is looked up in the insert's own transaction, so it cannot go in between.
    if (plan.link.parentId && !db.planDao().getByUuid(tx, *plan.link.parentId))
        throw PlanDraftError("Parent plan not found");
    // insertAll works on a span of plans, so the single plan is wrapped in an array and the one
    // uuid that comes back is taken.
    const std::array<Plan, 1> one{plan};
    return db.planDao().insertAll(tx, std::span<const Plan>(one)).front();
}

Task<Uuid> insertNewPlan(AppDatabase& db, Plan plan) {
    // The body captures by reference, which holds because plan and the body itself live in this
    // coroutine's frame until the transaction ends. The database is the caller's and must outlive
    // the task.
    auto body = [&db, &plan](Tx& tx) { return insertNewPlan(tx, db, plan); };
    co_return co_await db.transaction(body);
}

Task<Uuid> createPlanFromTempItem(AppDatabase& db, TempItemState draft, std::optional<Uuid> parentId) {
    // Built before the await: GCC 12 mishandles aggregate temporaries inside a co_await.
    const PlanCreation values{.parentId = parentId,
                              .progressId = draft.progressId,
                              .pgReason = draft.pgReason,
                              .category = draft.categoryUuid,
                              .enableSync = draft.enableSync};
    // The uuid and sequence keep their defaults here, as the insert assigns the real ones.
    Plan plan = createPlan(planModelOfDraft(draft), values);
    co_return co_await insertNewPlan(db, std::move(plan));
}

}  // namespace ksv
