// The "Parent Plan" row of the plan page's relations section: the chosen parent's description
// (or "None") and, on a tap, the select dialog over the plans of the form's category with a
// "None" entry, never the edited plan nor one below it. A pick goes to the form through
// setParentLink, so the page hears of it. The candidates follow the live list of the category
// the form has now; a parent outside it shows as "None" and stays in the form until a pick.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "model/plan.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class PlanEditController;
class ProviderContainer;

class ParentPlanPicker {
public:
    ParentPlanPicker(ProviderContainer& container, PlanEditController& form);
    ~ParentPlanPicker();
    ParentPlanPicker(const ParentPlanPicker&) = delete;
    ParentPlanPicker& operator=(const ParentPlanPicker&) = delete;

    // Hidden while the list loads and when it failed.
    Gtk::Widget& widget();
    // Shows the form's parent again, and follows another category when the form's changed.
    void refresh();
    void retitle();
    // Null until the list is loaded.
    const std::vector<Plan>* candidates() const;

    // Told after a pick reached the form.
    std::function<void()> onPicked;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
