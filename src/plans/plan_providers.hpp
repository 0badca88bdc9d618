// The plan screens' providers: the categories, the plans grouped by category, the plans of one
// category, of a progress account and of a parent plan, the tags, and the plan multi-select.
// Lists are live queries that follow the active filter (filterPlans) unless told to ignore it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/plan.hpp"
#include "model/plan_category.hpp"
#include "model/search_model.hpp"
#include "platform/provider.hpp"
#include "tasks/day_list_steps.hpp"
#include "tasks/task_providers.hpp"

namespace ksv {

// The keyword test is the day lists' matchesAllKeywords (tasks/day_list_steps.hpp), so one
// filter finds the same words in plans and in tasks.
// The plans that pass the filter, in their order: the progress account, the keyword (on the
// description, a list of texts joined by line breaks, else on the comment), any one of the tags,
// and top-level plans only unless includeChildren.
std::vector<Plan> filterPlans(const std::vector<Plan>& plans, const SearchModel& filter);

extern const StreamProvider<std::vector<PlanCatg>> planCatgProvider;

// The plans by category uuid (none: without a category), each list in category-list order.
using PlansByCategory = std::unordered_map<std::optional<Uuid>, std::vector<Plan>>;
PlansByCategory groupPlansByCategory(const std::vector<Plan>& plans);
// Argument: ignoreFilter.
extern const Family<StreamProvider<PlansByCategory>, bool> allCategoriesWithPlansProvider;

struct CategoriesWithPlans {
    std::vector<PlanCatg> categories;
    PlansByCategory plansByCategory;
    friend bool operator==(const CategoriesWithPlans&, const CategoriesWithPlans&) = default;
};
// Both lists once both are loaded; the categories' error before the plans'; else loading.
extern const Provider<AsyncValue<CategoriesWithPlans>> combinedProvider;

struct PlansOfCategory {
    std::optional<Uuid> categoryUuid;
    bool ignoreFilter = false;
    friend bool operator==(const PlansOfCategory&, const PlansOfCategory&) = default;
    std::size_t hash() const;
    std::string toString() const;
};
// The category's plans as a tree (sub-plans attached), filtered.
extern const Family<StreamProvider<std::vector<Plan>>, PlansOfCategory> plansOfCatgProvider;

class SelectedPlansNotifier : public UuidSelectionNotifier {
public:
    void toggle(const Plan& plan) { UuidSelectionNotifier::toggle(plan.uuid); }
    void toggleAll(const std::vector<Plan>& plans);
};
extern const NotifierProvider<SelectedPlansNotifier> selectedPlansProvider;

class SelectedCatgNotifier : public Notifier<std::optional<PlanCatg>> {
public:
    std::optional<PlanCatg> build(Ref) override { return std::nullopt; }
    void select(PlanCatg category) { setState(std::move(category)); }
    void clear() { setState(std::nullopt); }
};
extern const NotifierProvider<SelectedCatgNotifier> selectedCatgProvider;
// Whether the selection is exactly the plans of the selected category (without filter); false
// for an empty or unloaded list.
extern const Provider<bool> isAllPlansSelectedProvider;

// The live direct sub-plans of a plan.
extern const Family<StreamProvider<std::vector<Plan>>, Uuid> subPlansProvider;
// The live plans of a progress account as a tree.
extern const Family<StreamProvider<std::vector<Plan>>, Uuid> plansOfProgressProvider;
// The distinct tags of the live plans, sorted.
extern const FutureProvider<std::vector<std::string>> planTagsProvider;
// What the tag pickers offer: planTagsProvider read afresh at each opening, so a tag typed on
// another page since is offered too.
std::function<Task<std::vector<std::string>>()> planTagSource(ProviderContainer& container);

}  // namespace ksv
