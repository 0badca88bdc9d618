/*
 * Writes edited plan packages to the database and keeps the plans of bound categories in step with
 * them. Both insert routes end in insertPlanPackFromEditor, while an update runs inside one
 * transaction and goes from the package row to the categories and then to their plans. Package
 * entries and plans are matched by the numeric id read from a plan's packPlanPath. The tx handed
 * down must be the one that wrote the package, so that a failure undoes both together.
 */
#include "plans/pack_screens/plan_pack_saving.hpp"

#include <set>
#include <utility>
#include <vector>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/plan_rows.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"

namespace ksv {

Task<Uuid> insertPlanPackFromEditor(AppDatabase& db, const PlanPackEditController& controller) {
    co_return co_await db.planPackDao().insertPackAfterLast(controller.toPlanPack());
}

// The name goes through a temporary controller, so a package made here gets the same toPlanPack
// step as one from the page. The controller lives in this coroutine until the insert has finished.
Task<Uuid> createPlanPackFromDialog(AppDatabase& db, std::string name, bool enableSync) {
    PlanPack pack;
    pack.model.name = std::move(name);
    pack.model.idempotent = true;
    pack.sync.enableSync = enableSync;
    const PlanPackEditController controller(std::move(pack));
    co_return co_await insertPlanPackFromEditor(db, controller);
}

Task<Uuid> savePlanPack(AppDatabase& db, const PlanPackEditController& controller) {
    if (!controller.storedPack().uuid) co_return co_await insertPlanPackFromEditor(db, controller);
    const PlanPack pack = controller.toPlanPack();
    // The package is captured by copy, so the body does not depend on the controller while the
    // transaction runs.
    auto body = [&db, pack](Tx& tx) {
        // Must be read before the update, or the old templates would be lost and the plans' copies
        // could not be compared with them.
        const std::optional<PlanPack> before = db.planPackDao().getPlanPackByUuid(tx, *pack.uuid);
        db.planPackDao().updatePlanPack(tx, pack);
        refreshBoundCategories(tx, db, pack, before ? &before->model : nullptr);
    };
    co_await db.transaction(std::move(body));
    co_return *pack.uuid;
}

void refreshBoundCategories(Tx& tx, AppDatabase& db, const PlanPack& pack, const PlanPackModel* before) {
    // Without this, an absent uuid would compare equal to the absent planPack of an unbound
    // category.
    if (!pack.uuid) return;
    for (const PlanCatg& category : db.planCategoryDao().getCategories(tx))
        if (category.planPack == pack.uuid) refreshCategoryPackPlans(tx, db, category, pack, before);
}

void refreshCategoryPackPlans(Tx& tx, AppDatabase& db, const PlanCatg& category, const PlanPack& pack,
                              const PlanPackModel* before) {
    // The copies first, while the plans still carry the paths the old package gave them.
    if (before)
        refreshPackPlanCopies(tx, db, category.uuid, *before, category.variables, pack.model, category.variables);
    // Read after the copies are refreshed, so that the plans written back below carry them. Plans
    // in the trash are included, which is why the deleted flag is tested further down.
    const std::vector<Plan> stored = db.planCategoryDao().getPlansOfCategory(tx, category.uuid, true);
    // Entry id to plan, in the order the ids were first met.
    std::vector<std::pair<std::int64_t, Plan>> byId;
    for (const Plan& plan : stored) {
        const std::optional<std::int64_t> id = packPlanTemplateId(plan.packPlanPath);
        if (!id) continue;
        const auto it = std::find_if(byId.begin(), byId.end(), [&](const auto& e) { return e.first == *id; });
        if (it != byId.end())
            it->second = plan;
        else
            byId.emplace_back(*id, plan);
    }
    const auto known = [&](std::int64_t id) {
        return std::any_of(byId.begin(), byId.end(), [&](const auto& e) { return e.first == id; });
    };

    // Ids of plans already known are collected too, since the last loop takes an id absent from
    // this set as a removed entry.
    std::set<std::int64_t> entryIds;
    std::vector<Plan> added;
    const DateTime now = DateTime::now();
    for (const PlanTemplate& entry : pack.model.plans) {
        const PlanTemplateId id = entry.id();
        if (id.kind != PlanTemplateId::Kind::number) continue;
        // A repeated id (validation refuses those) gets one placeholder, not two.
        const bool first = entryIds.insert(id.value).second;
        if (!first || known(id.value)) continue;
        added.push_back(packPlaceholder(entry, pack.model, category.variables, category.uuid, now, id.value));
    }
    db.planDao().insertAll(tx, added);

    // With plans for ids 1 and 2 and entries 2 and 3, plan 1 goes to the trash, plan 2 gets the
    // current path and entry 3 has had its placeholder above.
    for (auto& [id, plan] : byId) {
        if (!entryIds.count(id)) {
            if (!plan.deleted) db.planDao().softDeleteWithSubPlans(tx, plan.uuid);
            continue;
        }
        const std::string path = packPlanPath(pack.model.packageVersion, id);
        if (plan.packPlanPath == path) continue;
        plan.packPlanPath = path;
        db.planDao().updatePlan(tx, plan);
    }
}

}  // namespace ksv
