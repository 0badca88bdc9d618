/*
 * Works out what the plans page shows for the selected category and builds the records behind its
 * add sheet and its new plan draft. The free functions work on the values they are handed, while
 * the PlansPageState members read the providers anew on each call and pass the results to them, so
 * no answer is cached here. A category without a pack is stored by a single insert; with a pack,
 * the category and its plans are written inside one transaction.
 */
#include "plans/plans_page_state.hpp"

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "plans/pack_screens/pack_binding.hpp"
#include "plans/plan_providers.hpp"
#include "platform/errors.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::string plansPageTitle(const std::optional<PlanCatg>& current) {
    const std::string base = tr("My Plans", "我的计划", "マイプラン", "Mis planes");
    return current ? base + " (" + current->name + ")" : base;
}

// Compares uuids, so a category renamed since it was selected is still found. With categories A,
// B, C and B current, the loop stops at i = 1 and returns 2, because position 0 is kept for the
// page without a category.
std::size_t plansPagePosition(const std::optional<PlanCatg>& current, const std::vector<PlanCatg>& categories) {
    if (!current) return 0;
    for (std::size_t i = 0; i < categories.size(); ++i)
        if (categories[i].uuid == current->uuid) return i + 1;
    return 0;
}

std::vector<std::string> plansPageMenuValues(bool hasCurrentCategory, bool hasPlans) {
    std::vector<std::string> values;
    values.emplace_back(hasCurrentCategory ? kPlansMenuEditCategory : kPlansMenuAddCategory);
    if (hasPlans) values.emplace_back(kPlansMenuSelectMultiple);
    values.emplace_back(kPlansMenuImport);
    if (hasPlans) values.emplace_back(kPlansMenuExport);
    return values;
}

std::string plansPageMenuLabel(std::string_view value) {
    if (value == kPlansMenuAddCategory) return tr("Add Category", "添加分类", "カテゴリを追加", "Añadir categoría");
    if (value == kPlansMenuEditCategory) return tr("Edit Category", "编辑分类", "カテゴリを編集", "Editar categoría");
    if (value == kPlansMenuSelectMultiple) return tr("Multi-Select", "多选", "複数選択", "Selección múltiple");
    if (value == kPlansMenuImport) return tr("Import plan", "导入计划", "プランをインポート", "Importar plan");
    if (value == kPlansMenuExport) return tr("Export plan", "导出计划", "プランをエクスポート", "Exportar plan");
    return std::string(value);
}

TempItemState newPlanDraftInCategory(TempItemState draft, const std::optional<PlanCatg>& current) {
    if (!draft.categoryUuid && current) draft.categoryUuid = current->uuid;
    return draft;
}

PlanCatg newPlanCatg(std::string name, std::optional<Uuid> planPack, std::map<std::string, std::string> variables,
                     bool enableSync) {
    PlanCatg category;
    category.name = std::move(name);
    category.planPack = planPack;
    category.variables = std::move(variables);
    // The whole sync record is reset first; done after the flag is set, it would wipe the caller's
    // choice.
    category.sync = SyncModel{};
    category.sync.enableSync = enableSync;
    return category;
}

Task<Uuid> createPlanCategory(AppDatabase& db, std::string name, bool enableSync) {
    co_return co_await db.planCategoryDao().insertCategory(newPlanCatg(std::move(name), std::nullopt, {}, enableSync));
}

Task<Uuid> createPlanCategory(AppDatabase& db, std::string name, std::optional<PlanPack> pack, bool enableSync) {
    if (!pack) co_return co_await createPlanCategory(db, std::move(name), enableSync);
    // Checked before anything is written, since an empty uuid in planPack would store the category
    // as one without a pack.
    if (!pack->uuid) throw ArgumentError("Cannot bind an unsaved plan pack");
    // The same map goes into the category and into the plans made from the templates, so both
    // start from equal values. It has to be read before the model is moved out of the pack below.
    std::map<std::string, std::string> values = defaultVariableValues(pack->model);
    const PlanCatg category = newPlanCatg(std::move(name), pack->uuid, values, enableSync);
    auto body = [&db, category, values, model = std::move(pack->model)](Tx& tx) {
        // The category goes in first because the plans are created under the uuid this insert
        // returns.
        const Uuid id = db.planCategoryDao().insertCategory(tx, category);
        instantiatePackPlans(tx, db, id, values, model);
        return id;
    };
    co_return co_await db.transaction(std::move(body));
}

PlansPageState::PlansPageState(ProviderContainer& container) : container_(container) {}

std::optional<PlanCatg> PlansPageState::current() const { return container_.read(selectedCatgProvider); }

std::optional<Uuid> PlansPageState::currentUuid() const {
    const std::optional<PlanCatg> c = current();
    return c ? std::optional<Uuid>(c->uuid) : std::nullopt;
}

bool PlansPageState::hasPlans() const {
    const AsyncValue<std::vector<Plan>> list = container_.read(plansOfCatgProvider(PlansOfCategory{currentUuid(), true}));
    // A list that has no value to give counts as no plans, so the menu then leaves out
    // multi-select and export.
    const auto* plans = list.valueOrNull();
    return plans && !plans->empty();
}

std::string PlansPageState::title() const { return plansPageTitle(current()); }

std::vector<std::string> PlansPageState::menuValues() const {
    return plansPageMenuValues(current().has_value(), hasPlans());
}

}  // namespace ksv
