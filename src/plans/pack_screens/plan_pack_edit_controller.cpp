/*
 * Keeps the edited package content and works out what its plans render to. An edit copies the
 * current model, changes the copy and passes it to setValue, while pack_ stays as it was given and
 * supplies the identity when a package is built for storing. contentCheck compares the current
 * variables and plans with those it last checked, so no edit has to invalidate anything. It
 * changes mutable members inside a const method, so two threads must not call it on one form at
 * the same time.
 */
#include "plans/pack_screens/plan_pack_edit_controller.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "model/plan_model.hpp"
#include "packs/bool_variable_combinations.hpp"
#include "packs/pack_validation.hpp"
#include "packs/plan_template_render.hpp"
#include "packs/template_rendering.hpp"
#include "plans/pack_screens/pack_binding.hpp"

namespace ksv {

namespace {

// Returns whether the list changed. newIndex needs no correction after the erase: moving 0 to 2 in
// [a, b, c, d] first leaves [b, c, d], and inserting at 2 then gives [b, c, a, d]. The last index
// is valid too, since it then equals the shortened list's size.
template <typename T>
bool movedInPlace(std::vector<T>& list, std::size_t oldIndex, std::size_t newIndex) {
    if (oldIndex >= list.size() || newIndex >= list.size() || oldIndex == newIndex) return false;
    T item = std::move(list[oldIndex]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(oldIndex));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(item));
    return true;
}

// What the check makes of the plans' renders: the bind test and the keys that are not idempotent.
void finishPackContentCheck(PackContentCheck& out) {
    // The bind test gets every render, including those without a model, which the loop below
    // skips.
    out.canBind = canBindRenders(out.renders);
    for (const PlanRenderResult& r : out.renders) {
        if (!r.model) continue;
        for (std::string& key : nonIdempotentKeys(*r.model))
            if (std::find(out.nonIdempotentKeys.begin(), out.nonIdempotentKeys.end(), key) == out.nonIdempotentKeys.end())
                out.nonIdempotentKeys.push_back(std::move(key));
    }
}

}  // namespace

PackContentCheck checkPackContent(const std::vector<PlanPackVariable>& variables, const std::vector<PlanTemplate>& plans) {
    PackContentCheck out;
    const std::vector<TemplateVariable> mapped = templateVariables(variables);
    out.renders.reserve(plans.size());
    for (const PlanTemplate& p : plans) out.renders.push_back(renderPlanTemplate(p.map, mapped));
    // Asked for all plans together here. contentCheck asks plan by plan and therefore has to test
    // the combination limit itself.
    out.allIdempotent = allPlansIdempotent(plans, variables);
    finishPackContentCheck(out);
    return out;
}

std::int64_t nextPlanId(const std::vector<PlanTemplate>& plans) {
    // Starting at 0 gives 1 for an empty list or one with only negative ids; the ids 1, 2 and 7
    // give 8.
    std::int64_t highest = 0;
    std::set<std::int64_t> used;
    for (const PlanTemplate& p : plans) {
        const PlanTemplateId id = p.id();
        if (id.kind != PlanTemplateId::Kind::number) continue;
        highest = std::max(highest, id.value);
        used.insert(id.value);
    }
    // Adding one to the highest value would overflow, which is undefined for signed integers. The
    // search for a gap runs only then: with 1, 2 and the maximum in use it returns 3.
    if (highest < std::numeric_limits<std::int64_t>::max()) return highest + 1;
    std::int64_t free = 1;
    while (used.count(free)) ++free;
    return free;
}

PlanTemplate newPlanTemplate(std::int64_t id) {
    PlanModel plan;
    plan.id = id;
    PlanTemplate t;
    // Through the text, so the map holds plain JSON values only.
    t.map = nlohmann::ordered_json::parse(plan.toJson().dump());
    return t;
}

// Bases are initialised before members, so pack.model is copied before pack is moved from.
PlanPackEditController::PlanPackEditController(PlanPack pack)
    : EditController<PlanPackModel>(pack.model), pack_(std::move(pack)) {}

bool PlanPackEditController::isDirty() const { return !pack_.uuid || EditController<PlanPackModel>::isDirty(); }

std::vector<std::string> PlanPackEditController::errors() const { return validate(current()); }

PlanPackModel PlanPackEditController::cleanedModel() const { return cleanedPlanPackModel(current()); }

PlanPack PlanPackEditController::toPlanPack() const {
    // Works on a copy: storedPack() does not change, and neither does the form's own content.
    PlanPack p = pack_;
    p.model = cleanedModel();
    p.updatedAt = DateTime::now();
    return p;
}

std::unique_ptr<PlanPackEditController> PlanPackEditController::copyAsNew() const {
    PlanPack copy = pack_;
    // Without a uuid the new form counts as changed at once, before any edit.
    copy.uuid.reset();
    copy.seq = 0;
    copy.deleted = false;
    return std::make_unique<PlanPackEditController>(std::move(copy));
}

void PlanPackEditController::setName(std::string_view text) {
    PlanPackModel next = current();
    next.name = std::string(text);
    setValue(std::move(next));
}

void PlanPackEditController::setDescription(std::string_view text) {
    PlanPackModel next = current();
    next.description = std::string(text);
    setValue(std::move(next));
}

std::size_t PlanPackEditController::addVariable() {
    PlanPackModel next = current();
    next.variables.push_back(PlanPackVariable{});
    // Taken before next is moved from, after which its size can no longer be relied on.
    const std::size_t index = next.variables.size() - 1;
    setValue(std::move(next));
    return index;
}

std::size_t PlanPackEditController::addPlan() {
    PlanPackModel next = current();
    next.plans.push_back(newPlanTemplate(nextPlanId(next.plans)));
    const std::size_t index = next.plans.size() - 1;
    setValue(std::move(next));
    return index;
}

std::size_t PlanPackEditController::addPublicTag() {
    PlanPackModel next = current();
    next.publicTags.push_back(PlanPackPublicTag{});
    const std::size_t index = next.publicTags.size() - 1;
    setValue(std::move(next));
    return index;
}

void PlanPackEditController::moveVariable(std::size_t oldIndex, std::size_t newIndex) {
    PlanPackModel next = current();
    // setValue is skipped when nothing moved, so a rejected index sets no new value.
    if (movedInPlace(next.variables, oldIndex, newIndex)) setValue(std::move(next));
}

void PlanPackEditController::movePlan(std::size_t oldIndex, std::size_t newIndex) {
    PlanPackModel next = current();
    if (movedInPlace(next.plans, oldIndex, newIndex)) setValue(std::move(next));
}

void PlanPackEditController::setPublicTagAt(std::size_t index, PlanPackPublicTag tag) {
    // Tested on the current list first, so a bad index costs no copy of the model.
    if (index >= current().publicTags.size()) return;
    PlanPackModel next = current();
    next.publicTags[index] = std::move(tag);
    setValue(std::move(next));
}

void PlanPackEditController::removePublicTagAt(std::size_t index) {
    if (index >= current().publicTags.size()) return;
    PlanPackModel next = current();
    next.publicTags.erase(next.publicTags.begin() + static_cast<std::ptrdiff_t>(index));
    setValue(std::move(next));
}

// The reference points at the form's own cache, so a later call after a change of variables or
// plans overwrites what it shows.
const PackContentCheck& PlanPackEditController::contentCheck() const {
    const PlanPackModel& now = current();
    if (checkedVariables_ && checkedPlans_ && *checkedVariables_ == now.variables && *checkedPlans_ == now.plans)
        return check_;
    // Each kept result was made under the old variables, so none of them can be reused once these
    // differ.
    if (!checkedVariables_ || !(*checkedVariables_ == now.variables)) checkedEach_.clear();
    // The plans of the last check, kept where they are unchanged (a move or a removal keeps all).
    std::vector<CheckedPlan> each;
    each.reserve(now.plans.size());
    std::vector<TemplateVariable> mapped;
    for (const PlanTemplate& p : now.plans) {
        const auto kept = std::find_if(checkedEach_.begin(), checkedEach_.end(),
                                       [&](const CheckedPlan& c) { return c.plan == p; });
        // A kept result is taken out when used, so two equal plans need two entries; if there is
        // only one, the second plan is rendered again.
        if (kept != checkedEach_.end()) {
            each.push_back(std::move(*kept));
            checkedEach_.erase(kept);
            continue;
        }
        // Mapped only once a plan really needs rendering, so a pure reorder or removal does
        // without it.
        if (mapped.empty()) mapped = templateVariables(now.variables);
        each.push_back(CheckedPlan{p, renderPlanTemplate(p.map, mapped), allPlansIdempotent({p}, now.variables)});
    }
    check_ = PackContentCheck{};
    check_.renders.reserve(each.size());
    for (const CheckedPlan& c : each) check_.renders.push_back(c.render);
    // Alone, a plan may be checked where all of them together are too many combinations.
    const bool tooMany =
        !now.plans.empty() && combinationLimitMessage(boolVariableNames(now.variables).size(), now.plans.size());
    check_.allIdempotent =
        !tooMany && std::all_of(each.begin(), each.end(), [](const CheckedPlan& c) { return c.idempotent; });
    finishPackContentCheck(check_);
    // The renders were copied into check_ above, so the entries can now move into the cache. The
    // variables and plans recorded next are what the test at the top compares.
    checkedEach_ = std::move(each);
    checkedVariables_ = now.variables;
    checkedPlans_ = now.plans;
    return check_;
}

}  // namespace ksv
