/*
 * Keeps a picker row in step with the form's parent and with the plans of the form's category.
 * follow subscribes to the category's list, show turns each arriving value into candidates and
 * choices, and showChosen marks the form's parent among them. A pick travels the other way, into
 * the form first and then to onPicked.
 */
#include "plans/parent_plan_picker.hpp"

#include <gtkmm/widget.h>

#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plan_relations_state.hpp"
#include "tasks/field_rows.hpp"

namespace ksv {

struct ParentPlanPicker::Parts {
    ProviderContainer& container;
    PlanEditController& form;
    SelectPickerTile tile;
    // Empty until a list has arrived, which differs from a loaded list with no candidates.
    std::optional<std::vector<Plan>> candidates;
    // The outer level tells whether a category was followed yet, the inner one whether the form
    // has a category. With a single level, a form without a category would look already followed
    // at the start and never subscribe.
    std::optional<std::optional<Uuid>> followedCategory;
    ProviderSubscription sub;

    Parts(ParentPlanPicker& owner, ProviderContainer& c, PlanEditController& f)
        : container(c), form(f),
          tile("system-users-symbolic", [] { return tr("Parent Plan", "父计划", "親プラン", "Plan principal"); },
               [] { return tr("None", "无", "なし", "Ninguno"); },
               [this, &owner](std::optional<Uuid> parent) {
                   // The form is changed first, since showChosen reads the parent back from it.
                   // onPicked is looked up at the time of the pick, so it can be assigned after
                   // construction.
                   setParentLink(form, parent);
                   showChosen();
                   if (owner.onPicked) owner.onPicked();
               }) {}

    // The choice shown: the form's parent only while it is among the candidates.
    void showChosen() {
        std::optional<Uuid> chosen;
        if (candidates)
            if (auto index = chosenParentPlanIndex(*candidates, form)) chosen = (*candidates)[*index].uuid;
        tile.set(chosen);
    }

    void follow() {
        const std::optional<Uuid> category = form.category();
        if (followedCategory && *followedCategory == category) return;
        followedCategory = category;
        // Cleared before listening, so that a value arriving during the call is not wiped and the
        // old category's plans are not offered meanwhile.
        candidates.reset();
        tile.widget().hide();
        sub = container.listen(
            plansOfCatgProvider(PlansOfCategory{.categoryUuid = category, .ignoreFilter = false}),
            [this](const std::optional<AsyncValue<std::vector<Plan>>>&, const AsyncValue<std::vector<Plan>>& v) {
                show(v);
            },
            nullptr, true);
    }

    void show(const AsyncValue<std::vector<Plan>>& value) {
        const auto* plans = value.valueOrNull();
        if (!plans) {
            // A reload keeps what was shown; only a failure or the first load hides the row.
            if (!value.isLoading() || !candidates) {
                candidates.reset();
                tile.widget().hide();
            }
            return;
        }
        candidates = parentPlanCandidates(*plans, form);
        std::vector<PickerChoice> choices;
        for (const Plan& p : *candidates) choices.push_back({p.uuid, p.model.resolvedDesc()});
        tile.setChoices(std::move(choices));
        // Must follow the new candidates, because the parent is looked up in them.
        showChosen();
        tile.widget().show();
    }
};

ParentPlanPicker::ParentPlanPicker(ProviderContainer& container, PlanEditController& form)
    : parts_(std::make_unique<Parts>(*this, container, form)) {
    // Keeps a show_all on the surrounding page from revealing the row before its list is loaded.
    parts_->tile.widget().set_no_show_all(true);
    parts_->tile.widget().hide();
    parts_->follow();
}

ParentPlanPicker::~ParentPlanPicker() = default;

Gtk::Widget& ParentPlanPicker::widget() { return parts_->tile.widget(); }

void ParentPlanPicker::refresh() {
    // Following comes first: on a changed category it drops the old candidates, so the parent is
    // not matched against them.
    parts_->follow();
    parts_->showChosen();
}

void ParentPlanPicker::retitle() { parts_->tile.retitle(); }

// The pointer leads into the picker's own list, so it should not be kept past the next list update
// or refresh.
const std::vector<Plan>* ParentPlanPicker::candidates() const {
    return parts_->candidates ? &*parts_->candidates : nullptr;
}

}  // namespace ksv
