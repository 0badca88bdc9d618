// The plans linked to one progress account, as the account page's "Related Plans" card and the
// "/progress/:progressId/plans" page show them. It lives in the shell because it joins the plan
// list (plans/) with the progress screens (progress/), two peers that may not include each other.
//
// Totals count every linked plan, hidden ones too; the lists drop hidden plans unless the filter
// shows them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "model/plan.hpp"
#include "platform/clock.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

struct RelatedPlansSummary {
    std::vector<Plan> shown;
    Duration total{0};
    Duration planned{0};   // plans linked as planned, or without a reason
    Duration proposed{0};  // plans linked as proposed
};
RelatedPlansSummary relatedPlansSummary(const std::vector<Plan>& plans, bool showHidden);

// Nothing while loading, on error, or with no plan to show; else "Plans n" and "Total Time".
class RelatedPlansSection {
public:
    RelatedPlansSection(ProviderContainer& container, Uuid progressId, std::function<void()> open);
    ~RelatedPlansSection();
    RelatedPlansSection(const RelatedPlansSection&) = delete;
    RelatedPlansSection& operator=(const RelatedPlansSection&) = delete;

    Gtk::Widget& widget();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
