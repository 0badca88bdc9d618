/*
 * Turns the database's live plan and category queries into providers the plan screens can watch. A
 * provider watches the database and, for the category lists, the active filter; the streamed plans
 * then pass through filterPlans, so a new filter or a database change yields a new list. The
 * multi-select state sits beside them: the selected category and the ticked uuids are notifiers,
 * and a derived provider compares the ticks with the unfiltered list of that category.
 */
#include "plans/plan_providers.hpp"

#include <glib.h>

#include <algorithm>

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"

namespace ksv {

namespace {

// A description given as a list is searched as all its texts; any other as the text shown.
std::string planSearchText(const Plan& plan) {
    // The parts are joined by line breaks, and one that is not a string goes in as its JSON text:
    // ["run", 3] gives "run", a line break, then "3". Empty leading texts add no line break, and
    // an empty list gives an empty text.
    const auto& desc = plan.model.desc;
    if (!desc.is_array()) return plan.model.resolvedDesc();
    std::string out;
    for (const auto& part : desc) {
        if (!out.empty()) out += '\n';
        out += part.is_string() ? part.get<std::string>() : part.dump();
    }
    return out;
}

bool planHasAnyTag(const Plan& plan, const OrderedSet<std::string>& tags) {
    return std::any_of(plan.model.tag.begin(), plan.model.tag.end(),
                       [&](const std::string& t) { return tags.contains(t); });
}

}  // namespace

// A plan is dropped at the first test it fails, and an unset or empty criterion tests nothing.
// Only the plans in the given list are tested; sub-plans attached inside them are not looked at.
std::vector<Plan> filterPlans(const std::vector<Plan>& plans, const SearchModel& filter) {
    const bool byKeyword = filter.keyword && !filter.keyword->empty();
    const bool byTags = filter.tags && !filter.tags->empty();
    std::vector<Plan> out;
    for (const Plan& p : plans) {
        // Once the filter names an account, a plan without one is dropped too.
        if (filter.pgrId && p.link.progressId != filter.pgrId) continue;
        // The description or the comment has to match the keyword on its own; the two texts are
        // never joined for the test.
        if (byKeyword && !matchesAllKeywords(planSearchText(p), *filter.keyword) &&
            !matchesAllKeywords(p.model.comment, *filter.keyword))
            continue;
        if (byTags && !planHasAnyTag(p, *filter.tags)) continue;
        if (!filter.includeChildren && p.link.parentId) continue;
        out.push_back(p);
    }
    return out;
}

// Plans without a category share the nullopt key. A category without plans gets no entry, so a
// lookup must allow for a missing key.
PlansByCategory groupPlansByCategory(const std::vector<Plan>& plans) {
    PlansByCategory out;
    for (const Plan& p : plans) out[p.category].push_back(p);
    return out;
}

const StreamProvider<std::vector<PlanCatg>> planCatgProvider("planCatgProvider", [](Ref ref) {
    return ref.watch(databaseProvider)->planCategoryDao().watchCategories();
});

const Family<StreamProvider<PlansByCategory>, bool> allCategoriesWithPlansProvider(
    "allCategoriesWithPlansProvider", [](Ref ref, const bool& ignoreFilter) {
        const SearchModel active = ref.watch(filterProvider);
        // Ignoring the filter means using a default SearchModel, whose includeDeleted then also
        // goes to the query.
        const SearchModel filter = ignoreFilter ? SearchModel{} : active;
        return mapStream(ref.watch(databaseProvider)->planDao().watchPlansWithCategories(filter.includeDeleted),
                         [filter](const std::vector<Plan>& plans) {
                             // Each group's plans carry their sub-plans, as one category's
                             // list does, so the groups count them alike.
                             PlansByCategory groups = groupPlansByCategory(plans);
                             // Sub-plans are attached before filtering: filterPlans can drop plans
                             // that have a parent, and attachSubPlans would then no longer find
                             // them. A group whose plans are all filtered out stays as an empty
                             // list.
                             for (auto& [category, members] : groups)
                                 members = filterPlans(PlanDao::attachSubPlans(members), filter);
                             return groups;
                         });
    });

const Provider<AsyncValue<CategoriesWithPlans>> combinedProvider(
    "combinedProvider",
    [](Ref ref) {
        const AsyncValue<std::vector<PlanCatg>> categories = ref.watch(planCatgProvider);
        const AsyncValue<PlansByCategory> plans = ref.watch(allCategoriesWithPlansProvider(false));
        // Values are tested before errors, so two present values are shown whatever else the
        // states carry. After that one error is enough, even while the other list is still
        // loading.
        if (categories.valueOrNull() && plans.valueOrNull())
            return AsyncValue<CategoriesWithPlans>::data({*categories.valueOrNull(), *plans.valueOrNull()});
        if (categories.error()) return AsyncValue<CategoriesWithPlans>::error(categories.error());
        if (plans.error()) return AsyncValue<CategoriesWithPlans>::error(plans.error());
        return AsyncValue<CategoriesWithPlans>::loading();
    },
    Disposal::autoDispose);

// Covers the same two fields as operator==, as a family key needs: one category with and without
// the filter is two keys and two streams.
std::size_t PlansOfCategory::hash() const { return combineHashes({hashOf(categoryUuid), ignoreFilter ? 1u : 0u}); }
std::string PlansOfCategory::toString() const {
    return "(categoryUuid: " + (categoryUuid ? categoryUuid->toString() : std::string("null")) +
           ", ignoreFilter: " + (ignoreFilter ? "true" : "false") + ")";
}

const Family<StreamProvider<std::vector<Plan>>, PlansOfCategory> plansOfCatgProvider(
    "plansOfCatgProvider", [](Ref ref, const PlansOfCategory& arg) {
        const SearchModel active = ref.watch(filterProvider);
        const SearchModel filter = arg.ignoreFilter ? SearchModel{} : active;
        // The filter is copied into the lambda because that runs on every later emission, long
        // after this body has returned.
        return mapStream(
            ref.watch(databaseProvider)->planCategoryDao().watchPlansOfCategory(arg.categoryUuid, arg.ignoreFilter, filter),
            [filter](const std::vector<Plan>& plans) { return filterPlans(plans, filter); });
    });

void SelectedPlansNotifier::toggleAll(const std::vector<Plan>& plans) {
    std::vector<Uuid> all;
    all.reserve(plans.size());
    for (const Plan& p : plans) all.push_back(p.uuid);
    // The qualified name is needed: this overload hides the base's toggleAll, which takes uuids.
    UuidSelectionNotifier::toggleAll(all);
}

// The ticks are dropped when nothing uses the provider any more, while the selected category is
// kept without listeners.
const NotifierProvider<SelectedPlansNotifier> selectedPlansProvider("selectedPlansProvider", Disposal::autoDispose);
const NotifierProvider<SelectedCatgNotifier> selectedCatgProvider("selectedCatgProvider");

const Provider<bool> isAllPlansSelectedProvider(
    "isAllPlansSelectedProvider",
    [](Ref ref) {
        const std::optional<PlanCatg> category = ref.watch(selectedCatgProvider);
        const PlansOfCategory arg{category ? std::optional<Uuid>(category->uuid) : std::nullopt, true};
        const AsyncValue<std::vector<Plan>> list = ref.watch(plansOfCatgProvider(arg));
        // The uuids, not their number: as many plans ticked elsewhere are not this list.
        std::vector<Uuid> listed;
        // While the list is loading or has failed without a value, `listed` stays empty.
        if (const auto* plans = list.valueOrNull())
            for (const Plan& p : *plans) listed.push_back(p.uuid);
        return allSelected(ref.watch(selectedPlansProvider), listed);
    },
    Disposal::autoDispose);

const Family<StreamProvider<std::vector<Plan>>, Uuid> subPlansProvider(
    "subPlansProvider",
    [](Ref ref, const Uuid& parent) { return ref.watch(databaseProvider)->planDao().watchSubPlans(parent); },
    Disposal::autoDispose);

const Family<StreamProvider<std::vector<Plan>>, Uuid> plansOfProgressProvider(
    "plansOfProgressProvider",
    [](Ref ref, const Uuid& account) { return ref.watch(databaseProvider)->planDao().watchPlansOfProgress(account); });

const FutureProvider<std::vector<std::string>> planTagsProvider(
    "planTagsProvider", [](Ref ref) -> Task<std::vector<std::string>> {
        AppDatabase* db = ref.watch(databaseProvider);
        co_return co_await db->planDao().getAllPlanTags();
    });

// The returned function keeps a plain pointer, so the container must outlive it. Each call
// invalidates the provider before asking for its future; without that, the tags of an earlier
// reading would come back.
std::function<Task<std::vector<std::string>>()> planTagSource(ProviderContainer& container) {
    ProviderContainer* c = &container;
    return [c]() -> Task<std::vector<std::string>> {
        c->invalidate(planTagsProvider);
        Task<std::vector<std::string>> reading = c->future(planTagsProvider);
        co_return co_await std::move(reading);
    };
}

}  // namespace ksv
