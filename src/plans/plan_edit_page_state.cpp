/*
 * Derives what the plan edit page shows from its PlanEditController. Two questions settle most of
 * it: whether the form is a sub-plan and whether it is a copy. The rows, frame options and menu
 * are plain values computed at the call, so they have to be computed again after the form changes.
 * The frame actions instead keep hold of the controller and read it each time they run.
 */
#include "plans/plan_edit_page_state.hpp"

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_saving.hpp"
#include "platform/texts.hpp"

namespace ksv {

PlanEditRows planEditRows(const PlanEditController& form) {
    PlanEditRows rows;
    rows.startTime = !form.isSubPlan();
    rows.categoryEditable = !form.isSubPlan();
    // An unset time counts as zero, so clearing is offered only for a positive duration: 25
    // minutes gives true, unset or 0 gives false.
    rows.clearDuration = form.timeTaken().value_or(Duration::zero()) > Duration::zero();
    rows.subPlans = !form.isCopy();
    rows.details = !form.isCopy();
    return rows;
}

EntityEditFrameOptions planEditFrameOptions(const PlanEditController& form) {
    EntityEditFrameOptions o;
    o.title = form.isCopy() ? tr("Copy Plan", "复制计划", "プランをコピー", "Copiar plan")
                            : tr("Edit Plan", "编辑计划", "プランを編集", "Editar plan");
    o.deleteTitle = tr("Delete Plan", "删除计划", "プランを削除", "Eliminar plan");
    o.confirmMessage = form.resolvedDesc();
    o.copyText = tr("Copy", "复制", "コピー", "Copiar");
    o.showDelete = !form.isCopy();
    o.showActions = true;
    o.inConflict = form.inConflict();
    return o;
}

std::vector<FrameMenuEntry> planEditMenu(const PlanEditController& form) {
    std::vector<FrameMenuEntry> entries{
        {kPlanMenuChangeDescSource,
         tr("Change Description Source", "更改描述来源", "説明のソースを変更", "Cambiar origen de la descripción")}};
    // A copy page's plan is not stored: its export could only fail.
    if (form.canExport())
        entries.push_back({kPlanMenuExport, tr("Export plan", "导出计划", "プランをエクスポート", "Exportar plan")});
    return entries;
}

std::optional<Uuid> planEditShownCategory(const PlanEditController& form, const std::optional<Uuid>& parentCategory) {
    // A sub-plan whose parent category is empty shows none; its own category is not used as a
    // fallback.
    return form.isSubPlan() ? parentCategory : form.category();
}

Task<std::optional<Uuid>> planParentCategory(AppDatabase& db, std::optional<Uuid> parent) {
    if (!parent) co_return std::nullopt;
    Task<std::optional<Plan>> reading = db.planDao().getByUuid(*parent);
    const std::optional<Plan> found = co_await std::move(reading);
    // An empty result has three causes the caller cannot tell apart: no parent, a parent that is
    // not found, or a parent without a category.
    co_return found ? found->category : std::nullopt;
}

EntityEditFrameActions planEditFrameActions(AppDatabase& db, const PlanEditController& form,
                                            std::function<Task<bool>()> copy) {
    EntityEditFrameActions actions;
    // The lambdas hold bare pointers, so the database and the form must outlive the returned
    // actions. Because the form is read when an action runs, save takes edits made after this
    // call.
    AppDatabase* store = &db;
    const PlanEditController* edited = &form;
    actions.save = [store, edited] { return savePlanForm(*store, *edited); };
    actions.remove = [store, edited] { return deletePlan(*store, edited->plan().uuid); };
    actions.copy = std::move(copy);
    actions.restore = [store, edited] { return restorePlan(*store, edited->plan().uuid); };
    actions.deleteForever = [store, edited] { return deletePlanForever(*store, edited->plan().uuid); };
    return actions;
}

}  // namespace ksv
