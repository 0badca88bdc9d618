/*
 * Checks plan packages by rendering their plan templates under each true/false assignment of the
 * boolean variables and gathering the resulting messages and tags. A CheckSetup comes first and
 * decides whether the number of renders fits the budget; when it does not, its refusal text
 * replaces the render messages and tags are read from the raw maps. validate covers a whole
 * package and packPlanEditMessages the text of one entry, while cleanedPlanPackModel drops blank
 * entries and recomputes the idempotent flag.
 */
#include "packs/pack_validation.hpp"

#include <algorithm>
#include <set>

#include "packs/bool_variable_combinations.hpp"
#include "packs/plan_template_render.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Keeps first-seen order and drops repeats, so a message that comes up under all 16 assignments of
// four variables is listed once.
void appendNew(std::vector<std::string>& out, std::vector<std::string> messages) {
    for (auto& m : messages)
        if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(std::move(m));
}

bool isSetAndNotEmpty(const std::optional<TextList>& list) { return list && !list->empty(); }

// Takes the tags as written, with any template syntax still in them, for the cases where no
// rendered model exists.
void addRawTags(const PlanTemplate& plan, OrderedSet<std::string>& tags) {
    const auto it = plan.map.find("tag");
    if (it == plan.map.end() || !it->is_array()) return;
    // elements that are not texts cannot name a tag; they are left out rather than failing
    for (const auto& e : *it)
        if (e.is_string()) tags.insert(e.get<std::string>());
}

// What the checks of one package share: the variables mapped once and the combinations, or
// the reason the combinations are not rendered.
struct CheckSetup {
    std::vector<TemplateVariable> variables;
    // Must stay declared before refusal, whose initializer reads names.size(): members are
    // initialized in declaration order.
    std::vector<std::string> names;
    std::optional<std::string> refusal;

    CheckSetup(const std::vector<PlanPackVariable>& vars, std::size_t planCount)
        : variables(templateVariables(vars)), names(boolVariableNames(vars)),
          refusal(combinationLimitMessage(names.size(), planCount)) {}

    // Call only when refusal is empty: beyond kMaxNames names the constructor throws, and below
    // that the renders may still exceed the budget.
    BoolVariableCombinations combinations() const { return BoolVariableCombinations(names); }
};

// A null output means the caller does not want that result. A render without a model falls back to
// the raw tags, so a plan that fails to render still counts as using them.
void collectRender(const PlanTemplate& plan, const PlanRenderResult& r, std::vector<std::string>* messages,
                   OrderedSet<std::string>* tags) {
    if (messages) appendNew(*messages, renderResultMessages(r));
    if (tags) {
        if (r.model)
            for (const auto& t : r.model->tag) tags->insert(t);
        else
            addRawTags(plan, *tags);
    }
}

// Renders the plan under every combination, gathering messages and tags; with a refusal, only
// the raw tags.
void checkPlan(const PlanTemplate& plan, const CheckSetup& setup, std::vector<std::string>* messages,
               OrderedSet<std::string>* tags) {
    if (setup.refusal) {
        if (tags) addRawTags(plan, *tags);
        return;
    }
    // An id that is no number has its own message; rendering with it would only fail the plan
    // reading a second time and hide what else the entry holds.
    const auto kind = plan.id().kind;
    // A copy, because the id may be erased while the caller's plan must stay as it is.
    Json map = plan.map;
    if (kind == PlanTemplateId::Kind::notANumber || kind == PlanTemplateId::Kind::outOfRange) map.erase("id");
    // Without boolean variables this still runs once, with an empty assignment.
    for (const BoolCombination& values : setup.combinations())
        collectRender(plan, renderPlanTemplate(map, setup.variables, values), messages, tags);
}

// True only if each render yields a model free of non-idempotent keys. A refusal or one failed
// render gives false, since nothing was proven, and the first such render ends the loop. The id
// stays in the map here, unlike in checkPlan.
bool isIdempotentWith(const PlanTemplate& plan, const CheckSetup& setup) {
    if (setup.refusal) return false;
    for (const BoolCombination& values : setup.combinations()) {
        const PlanRenderResult r = renderPlanTemplate(plan.map, setup.variables, values);
        if (!r.model || !nonIdempotentKeys(*r.model).empty()) return false;
    }
    return true;
}

// Takes a zero-based index and shows it one-based: "plans" with 0 gives "plans[1]: ".
std::string prefixed(const char* list, std::size_t index) { return std::string(list) + "[" + std::to_string(index + 1) + "]: "; }

bool isBlankText(const Json& v) { return v.is_string() && trimmed(v.get_ref<const std::string&>()).empty(); }

}  // namespace

std::optional<std::string> combinationLimitMessage(std::size_t boolVariableCount, std::size_t planCount) {
    const std::string head = "cannot check every combination of " + std::to_string(boolVariableCount) + " boolean variables: ";
    if (boolVariableCount > BoolVariableCombinations::kMaxNames)
        return head + "at most " + std::to_string(BoolVariableCombinations::kMaxNames) + " can be combined";
    // The limit never drops below one render per plan, so a package without boolean variables is
    // not refused however many plans it has.
    const std::size_t allowed = std::max(kPackRenderBudget, planCount);
    // Three plans with four boolean variables need 3 << 4 = 48 renders. The name limit has to be
    // tested before this shift.
    const std::size_t renders = planCount << boolVariableCount;  // at most 2^16 per plan: no overflow
    if (renders > allowed)
        return head + std::to_string(renders) + " renders needed, at most " + std::to_string(allowed);
    return std::nullopt;
}

// Gives the keys in a fixed order, not in the plan's own. An empty condition list counts as unset.
std::vector<std::string> nonIdempotentKeys(const PlanModel& plan) {
    std::vector<std::string> out;
    if (isSetAndNotEmpty(plan.delayIf)) out.push_back("delay_if");
    if (plan.off) out.push_back("off");
    if (isSetAndNotEmpty(plan.startIf)) out.push_back("start_if");
    if (isSetAndNotEmpty(plan.stopIf)) out.push_back("stop_if");
    if (plan.sleep) out.push_back("sleep");
    if (plan.maxCount) out.push_back("max_count");
    if (isSetAndNotEmpty(plan.delIf)) out.push_back("del_if");
    if (plan.index) out.push_back("index");
    if (!plan.desc.is_string()) out.push_back("desc");
    const auto any = [&](auto test) { return std::any_of(plan.trigger.begin(), plan.trigger.end(), test); };
    if (any([](const TriggerModel& t) { return std::holds_alternative<DynCheckP>(t); })) out.push_back("trigger.ask");
    // A DateRP trigger counts only when its on is set, whereas a DynCheckP counts by being
    // present.
    if (any([](const TriggerModel& t) { return std::holds_alternative<DateRP>(t) && std::get<DateRP>(t).on.has_value(); }))
        out.push_back("trigger.on");
    return out;
}

// Budgets for one plan alone, so an entry can pass here while validate refuses the whole package
// for its total.
std::vector<std::string> planMessages(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables) {
    const CheckSetup setup(variables, 1);
    if (setup.refusal) return {*setup.refusal};
    std::vector<std::string> out;
    checkPlan(plan, setup, &out, nullptr);
    return out;
}

OrderedSet<std::string> usedTags(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables) {
    OrderedSet<std::string> out;
    checkPlan(plan, CheckSetup(variables, 1), nullptr, &out);
    return out;
}

bool isIdempotent(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables) {
    return isIdempotentWith(plan, CheckSetup(variables, 1));
}

// An empty list is idempotent whatever the variables are. Otherwise the plans share one budget, so
// a refusal makes the answer false for all of them.
bool allPlansIdempotent(const std::vector<PlanTemplate>& plans, const std::vector<PlanPackVariable>& variables) {
    if (plans.empty()) return true;
    const CheckSetup setup(variables, plans.size());
    return std::all_of(plans.begin(), plans.end(), [&](const PlanTemplate& p) { return isIdempotentWith(p, setup); });
}

std::vector<std::string> validate(const PlanPackModel& model) {
    std::vector<std::string> out;
    if (trimmed(model.name).empty()) out.push_back("name cannot be empty");
    for (std::size_t n = 0; n < model.variables.size(); ++n)
        for (const auto& m : model.variables[n].varNameErrors()) out.push_back(prefixed("variables", n) + m);

    const CheckSetup setup(model.variables, model.plans.size());
    // More than kMaxNames names set a refusal even without plans, but then there is nothing to
    // render and it is not reported.
    if (setup.refusal && !model.plans.empty()) out.push_back(*setup.refusal);
    OrderedSet<std::string> tags;
    std::set<std::int64_t> ids;
    for (std::size_t n = 0; n < model.plans.size(); ++n) {
        const PlanTemplate& plan = model.plans[n];
        const std::string prefix = prefixed("plans", n);
        // An id enters the set only when it is numbered, and its first holder is not reported: ids
        // 1, 2, 1 give a duplicate message for plans[3] alone.
        if (const auto id = plan.id(); !id.isNumbered())
            out.push_back(prefix + "id must be a positive integer");
        else if (!ids.insert(id.value).second)
            out.push_back(prefix + "duplicate plan id " + std::to_string(id.value));
        std::vector<std::string> messages;
        // Under a refusal this adds tags but no messages, so the refusal is listed once and not
        // per plan.
        checkPlan(plan, setup, &messages, &tags);
        for (const auto& m : messages) out.push_back(prefix + m);
    }

    // Needs the tags of all plans, so it follows the loop. Both sides are trimmed: " work" in a
    // plan matches the public tag "work".
    std::set<std::string> used;
    for (const auto& t : tags)
        if (const auto s = trimmed(t); !s.empty()) used.emplace(s);
    for (std::size_t n = 0; n < model.publicTags.size(); ++n) {
        const std::string name(trimmed(model.publicTags[n].name));
        if (name.empty())
            out.push_back(prefixed("public_tags", n) + "name cannot be empty");
        else if (!used.count(name))
            out.push_back(prefixed("public_tags", n) + "tag \"" + name + "\" is not used by any plan");
    }
    return out;
}

PlanPackModel cleanedPlanPackModel(const PlanPackModel& model) {
    PlanPackModel out = model;
    // A variable goes only when both texts are blank; a half-filled one is kept.
    std::erase_if(out.variables, [](const PlanPackVariable& v) { return trimmed(v.varName).empty() && trimmed(v.name).empty(); });
    // A desc that is neither null nor a text, such as a list, keeps its plan.
    std::erase_if(out.plans, [](const PlanTemplate& p) {
        const auto desc = p.map.find("desc");
        return desc == p.map.end() || desc->is_null() || isBlankText(*desc);
    });
    std::erase_if(out.publicTags, [](const PlanPackPublicTag& t) { return trimmed(t.name).empty(); });
    // judged with the variables as the author left them, dropped ones included
    out.idempotent = allPlansIdempotent(out.plans, model.variables);
    // Runs last, so it sees only the plans that were kept.
    return out.withPlanIds();
}

std::vector<std::string> packPlanEditMessages(PackPlanEditorState& state, const std::vector<PlanPackVariable>& variables) {
    const std::optional<PlanTemplate> plan = parsePlanTemplate(state);
    // parseError is set whenever parsePlanTemplate returns none, so this dereference holds.
    if (!plan) return {*state.parseError};
    const CheckSetup setup(variables, 1);
    if (setup.refusal) return {*setup.refusal};
    std::vector<std::string> out;
    for (const BoolCombination& values : setup.combinations()) {
        const PlanRenderResult r = renderPlanTemplate(plan->map, setup.variables, values);
        if (!r.isTemplateError) {
            appendNew(out, renderResultMessages(r));
            continue;
        }
        // Keys whose values still hold template syntax after the known values are filled in
        // use names the package does not declare; the rest of the entry is still checked.
        const auto decoded = tryJsonDecode(r.output);
        // Rendered without boolean values, because the output being read already has them filled
        // in.
        if (decoded && decoded->is_object())
            appendNew(out, renderResultMessages(renderPlanTemplate(withoutTemplateValues(*decoded), setup.variables)));
    }
    return out;
}

}  // namespace ksv
