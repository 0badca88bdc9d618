/*
 * Works on the set of ticked plans held in selectedPlansProvider: counts it for the selection bar,
 * fills or clears it, and deletes its plans after a confirmation. The controller keeps no
 * selection of its own, so each method reads the provider afresh. A deletion takes a snapshot of
 * the ticks, asks, soft-deletes through the plan DAO and clears the selection last.
 */
#include "plans/plan_multi_select_controller.hpp"

#include <exception>

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "plans/plan_providers.hpp"
#include "platform/logger.hpp"
#include "platform/plural_text.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::string countedPlansText(std::int64_t count) {
    const std::string n = std::to_string(count);
    // The current app language decides the plural form, so in English 1 gives "1 plan" and 2 gives
    // "2 plans".
    if (isPluralOne(AppLocalizations::current().language(), count))
        return tr(n + " plan", n + " 个计划", n + " 件のプラン", n + " plan");
    return tr(n + " plans", n + " 个计划", n + " 件のプラン", n + " planes");
}

std::string deletePlansQuestion(std::int64_t count) {
    const std::string counted = countedPlansText(count);
    return tr("Are you sure you want to delete " + counted + "?", "确定要删除" + counted + "吗？",
              counted + "を削除してもよろしいですか？", "¿Seguro que quieres eliminar " + counted + "?");
}

PlanMultiSelectController::PlanMultiSelectController(ProviderContainer& container, AppDatabase& db)
    : container_(container), db_(db) {}

std::vector<Uuid> PlanMultiSelectController::categoryPlanUuids() const {
    const std::optional<PlanCatg> category = container_.read(selectedCatgProvider);
    // With no category selected the key holds nullopt, which stands for the plans without a
    // category.
    const PlansOfCategory arg{category ? std::optional<Uuid>(category->uuid) : std::nullopt, true};
    // A list still loading (or failed) counts as empty.
    const AsyncValue<std::vector<Plan>> list = container_.read(plansOfCatgProvider(arg));
    std::vector<Uuid> uuids;
    if (const auto* plans = list.valueOrNull())
        for (const Plan& p : *plans) uuids.push_back(p.uuid);
    return uuids;
}

SelectionBarInputs PlanMultiSelectController::barInputs() const {
    SelectionBarInputs in;
    in.selectedCount = container_.read(selectedPlansProvider).size();
    in.allSelected = container_.read(isAllPlansSelectedProvider);
    return in;
}

void PlanMultiSelectController::selectAll() {
    // The qualified name calls UuidSelectionNotifier's own toggleAll, bypassing any override or
    // same-named method in a derived notifier.
    container_.notifier(selectedPlansProvider).UuidSelectionNotifier::toggleAll(categoryPlanUuids());
}

void PlanMultiSelectController::clearSelection() { container_.notifier(selectedPlansProvider).clear(); }

// A coroutine that holds `prompts` by reference and uses the controller after each wait, so both
// must outlive the returned task. Nothing ticked and a declined question both end in a default
// result, with the ticks untouched.
Task<PlanSelectionResult> PlanMultiSelectController::deleteSelected(PlanSelectionPrompts& prompts) {
    // Read once, when the action starts: what the user ticked is what the question counts.
    const UuidSet ticked = container_.read(selectedPlansProvider);
    if (ticked.empty()) co_return PlanSelectionResult{};
    // This one list supplies both the number in the question and the plans to delete, so the two
    // agree; it is moved away only after the count is taken.
    std::vector<Uuid> uuids(ticked.begin(), ticked.end());
    const bool yes = co_await prompts.confirm(tr("Delete Plan", "删除计划", "プランを削除", "Eliminar plan"),
                                              deletePlansQuestion(static_cast<std::int64_t>(uuids.size())),
                                              tr("Delete", "删除", "削除", "Eliminar"));
    if (!yes) co_return PlanSelectionResult{};
    std::string failure;
    try {
        co_await db_.planDao().softDeleteMany(std::move(uuids));
    } catch (const std::exception& e) {
        // Copies the text, since the exception is gone once the handler ends.
        failure = e.what();
    }
    if (!failure.empty()) {
        Logger::instance().warning("Deleting the ticked plans failed", failure);
        co_return PlanSelectionResult{PlanSelectionOutcome::failed, failure};
    }
    // Reached only after the deletion went through; a reported failure returns earlier and keeps
    // the ticks for another try.
    clearSelection();
    co_return PlanSelectionResult{PlanSelectionOutcome::close, {}};
}

}  // namespace ksv
