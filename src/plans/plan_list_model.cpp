#include "plans/plan_list_model.hpp"

#include <cstdint>

#include "platform/texts.hpp"

namespace ksv {

bool planHiddenInLists(const Plan& plan) { return plan.model.style && plan.model.style->hide.value_or(false); }

std::string planListFooterText(const std::vector<Plan>& plans) {
    std::int64_t subs = 0, topLevel = 0;
    for (const Plan& p : plans) {
        if (p.subs) subs += static_cast<std::int64_t>(p.subs->size());
        if (!p.link.parentId) ++topLevel;
    }
    const std::string planWord = tr("Plan", "计划", "計画", "Plan");
    if (subs == 0) return std::to_string(plans.size()) + " " + planWord;
    return std::to_string(topLevel) + " " + planWord + " \u00b7 " + std::to_string(subs) + " " +
           tr("Sub Plans", "子计划", "サブ計画", "Subplanes");
}

PlanListLayout planListLayout(const std::vector<Plan>& plans, const SearchModel& filter, bool selectionMode,
                              bool embedded) {
    PlanListLayout layout;
    for (const Plan& p : plans)
        if (filter.showHidden || !planHiddenInLists(p)) layout.shown.push_back(p);
    if (selectionMode) return layout;
    layout.footer = true;
    layout.footerText = planListFooterText(plans);
    layout.banner = !embedded && filter.hasCriterion();
    // Under a narrowing filter the neighbours of a dropped row are not its neighbours in the
    // stored order, so a key between them would put it somewhere unexpected.
    layout.reorderable = !filter.hasFilter();
    return layout;
}

}  // namespace ksv
