/*
 * Holds the category form's rules and its database work, without widgets. Each setter copies the
 * current category, changes one field and passes the copy to setValue(), so changes go through the
 * base controller. Saving compares the initial with the current category to choose between an
 * insert, a plain update and an update that also refreshes the plans made from the package.
 */
#include "plans/plan_category_dialog_state.hpp"

#include <charconv>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plans_page_state.hpp"
#include "platform/provider.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

void PlanCatgEditController::setName(std::string_view text) {
    PlanCatg next = current();
    next.name = std::string(text);
    setValue(std::move(next));
}

void PlanCatgEditController::setDesc(std::string_view text) {
    PlanCatg next = current();
    next.desc = std::string(text);
    setValue(std::move(next));
}

void PlanCatgEditController::setSeqText(std::string_view text) {
    std::int64_t seq = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seq);
    // The whole text must be a number that fits 64 bits. "12" gives 12 and "-3" gives -3, while
    // "12a" stops before the end and gives 0, as do an empty text and an overflowing one.
    if (ec != std::errc() || ptr != end) seq = 0;
    PlanCatg next = current();
    next.seq = seq;
    setValue(std::move(next));
}

void PlanCatgEditController::toggleEnabled() {
    PlanCatg next = current();
    next.closed = !next.closed;
    setValue(std::move(next));
}

void PlanCatgEditController::setEnableSync(bool on) {
    PlanCatg next = current();
    next.sync.enableSync = on;
    setValue(std::move(next));
}

std::vector<std::string> PlanCatgEditController::errors() const {
    // Trimmed only for the check: a name of spaces is refused, but setName() keeps the text as
    // typed.
    if (trimmed(current().name).empty())
        return {tr("Category name cannot be empty", "分类名称不能为空", "カテゴリ名は空にできません",
                   "El nombre de la categoría no puede estar vacío")};
    return {};
}

// A default uuid marks a category not stored yet; savePlanCategory() picks the insert by the same
// test.
std::optional<Uuid> PlanCatgEditController::recordUuid() const {
    if (initial().uuid == Uuid{}) return std::nullopt;
    return initial().uuid;
}

Task<PlanCatg> loadPlanCategory(AppDatabase& db, std::optional<Uuid> uuid) {
    if (!uuid) co_return newPlanCatg();
    std::optional<PlanCatg> stored = co_await db.planCategoryDao().getByUuid(*uuid);
    co_return stored ? *stored : newPlanCatg();
}

Task<Uuid> savePlanCategory(AppDatabase& db, const PlanCatgEditController& form) {
    if (form.initial().uuid == Uuid{}) co_return co_await db.planCategoryDao().insertCategory(form.current());
    // Both are copied before the first await, so edits made during the write do not get into it.
    const PlanCatg before = form.initial();
    const PlanCatg after = form.current();
    if (!after.planPack || before.variables == after.variables) {
        co_await db.planCategoryDao().updateCategory(after);
        co_return after.uuid;
    }
    // Other values render other plans: the plans' copies of their renders follow in the same write.
    auto body = [&db, before, after](Tx& tx) {
        db.planCategoryDao().updateCategory(tx, after);
        // Old and new values go with the same package model, as only the values differ. If the
        // package is gone, the category is still updated and the plan copies stay as they are.
        if (const std::optional<PlanPack> pack = db.planPackDao().getPlanPackByUuid(tx, *after.planPack))
            refreshPackPlanCopies(tx, db, after.uuid, pack->model, before.variables, pack->model, after.variables);
    };
    co_await db.transaction(std::move(body));
    co_return after.uuid;
}

Task<void> deletePlanCategory(AppDatabase& db, ProviderContainer& container, Uuid category) {
    co_await db.planCategoryDao().softDeleteWithPlans(category);
    // Reached only when the delete succeeded; if it throws, the page keeps its selection.
    container.notifier(selectedCatgProvider).clear();
}

std::string planCategoryEnabledTitle(bool closed) {
    return closed ? tr("Disabled", "已禁用", "無効", "Desactivada") : tr("Enabled", "已启用", "有効", "Activada");
}

std::string planCategoryEnabledSubtitle(bool closed) {
    if (!closed) return {};
    return tr("All plans in this category will not participate in task generation", "此分类中的所有计划都不会参与任务生成",
              "このカテゴリのすべてのプランはタスク生成に参加しません",
              "Ningún plan de esta categoría participará en la generación de tareas");
}

}  // namespace ksv
