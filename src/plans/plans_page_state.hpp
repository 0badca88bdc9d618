// The plans page without its widgets: the title, which list it shows for the current category,
// its menu by the has-plans test, the category the add sheet creates, and the draft of "New
// Plan" placed in the current category.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan.hpp"
#include "model/plan_category.hpp"
#include "model/plan_pack.hpp"
#include "model/temp_item_state.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class ProviderContainer;

inline constexpr std::string_view kPlansMenuAddCategory = "add_category";
inline constexpr std::string_view kPlansMenuEditCategory = "edit_category";
inline constexpr std::string_view kPlansMenuSelectMultiple = "select_multiple";
inline constexpr std::string_view kPlansMenuImport = "import";
inline constexpr std::string_view kPlansMenuExport = "export";

// "My Plans", or "My Plans (Name)" with a current category.
std::string plansPageTitle(const std::optional<PlanCatg>& current);
// 0: the grouped list (or the uncategorised plans when there are no categories); i: the list of
// the i-th category. A current category the list no longer holds shows 0.
std::size_t plansPagePosition(const std::optional<PlanCatg>& current, const std::vector<PlanCatg>& categories);
// The menu's values in order: one of add/edit category, multi-select and export only with
// plans, import always.
std::vector<std::string> plansPageMenuValues(bool hasCurrentCategory, bool hasPlans);
std::string plansPageMenuLabel(std::string_view value);
// The draft "New Plan" stores: its own category when it names one, else the current one.
TempItemState newPlanDraftInCategory(TempItemState draft, const std::optional<PlanCatg>& current);

// A new category not yet stored: zero uuid, no description, seq 1, open, pending at version 0.
PlanCatg newPlanCatg(std::string name = {}, std::optional<Uuid> planPack = std::nullopt,
                     std::map<std::string, std::string> variables = {}, bool enableSync = true);
// "Add Category" without a package: the category stored under a new uuid, which it returns.
Task<Uuid> createPlanCategory(AppDatabase& db, std::string name, bool enableSync);
// "Add Category" with a package: the category (each variable at its default) and one placeholder
// plan per template stored in one transaction, so a refused binding (the plan limit) leaves no
// category behind. Without a package, as above.
Task<Uuid> createPlanCategory(AppDatabase& db, std::string name, std::optional<PlanPack> pack, bool enableSync);

// What the page reads of the providers.
class PlansPageState {
public:
    explicit PlansPageState(ProviderContainer& container);

    std::optional<PlanCatg> current() const;
    std::optional<Uuid> currentUuid() const;
    // The current category's plans (none: the uncategorised ones) without the filter have
    // loaded and are not empty.
    bool hasPlans() const;
    std::string title() const;
    std::vector<std::string> menuValues() const;

private:
    ProviderContainer& container_;
};

}  // namespace ksv
