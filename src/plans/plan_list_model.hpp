// What a list of plans shows, without widgets: the plans that get a row (hidden ones left out
// unless the filter shows them), whether the rows can be dragged, whether the filter banner
// stands above them, and the counts footer ("1 Plan · 2 Sub Plans") in the current language.
#pragma once

#include <string>
#include <vector>

#include "model/plan.hpp"
#include "model/search_model.hpp"

namespace ksv {

// Counts every plan given, hidden ones too: t top-level plans and s sub-plans (the plans' own
// sub-plan lists) as "t Plan · s Sub Plans"; without sub-plans "n Plan" for all n plans.
std::string planListFooterText(const std::vector<Plan>& plans);

struct PlanListLayout {
    std::vector<Plan> shown;  // the plans with a row, in order; a drag moves among these
    bool reorderable = false;
    bool banner = false;  // the filter banner above the rows
    bool footer = false;  // the counts footer below them (not in selection mode)
    std::string footerText;
};

// `embedded`: the list is a group of the grouped list, which shows the banner once at its top.
PlanListLayout planListLayout(const std::vector<Plan>& plans, const SearchModel& filter, bool selectionMode,
                              bool embedded);

// A style that hides the plan from lists.
bool planHiddenInLists(const Plan& plan);

}  // namespace ksv
