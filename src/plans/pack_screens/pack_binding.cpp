/*
 * Turns the templates of a plan pack into stored plans of a category and later carries changes of
 * the pack or its variable values over to those plans. The link between the two is the path kept
 * in each plan, package version and template id: instantiatePackPlans writes it, and
 * refreshPackPlanCopies reads the id back to find the template in the old and the new pack.
 * Comparing the two renders shows which parts of a plan are still copies and which the user
 * changed. The variable functions supply the values and find required ones still blank.
 */
#include "plans/pack_screens/pack_binding.hpp"

#include <algorithm>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_rows.hpp"
#include "engine/plan_create.hpp"
#include "packs/plan_template_render.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A plan qualifies only if its template rendered, its description is a single text and no date
// trigger is pinned to a set date.
bool rendersBindable(const PlanRenderResult& r) {
    if (!r.model) return false;
    if (!r.model->desc.is_string()) return false;
    for (const TriggerModel& t : r.model->trigger)
        if (const auto* date = std::get_if<DateRP>(&t); date && date->on.has_value()) return false;
    return true;
}

}  // namespace

// An empty list of renders passes, and so does a pack without plans in canBindToCategory.
bool canBindRenders(const std::vector<PlanRenderResult>& renders) {
    return std::all_of(renders.begin(), renders.end(), rendersBindable);
}

bool canBindToCategory(const PlanPackModel& model) {
    const std::vector<TemplateVariable> variables = templateVariables(model.variables);
    for (const PlanTemplate& entry : model.plans)
        if (!rendersBindable(renderPlanTemplate(entry.map, variables))) return false;
    return true;
}

// Version "1.2" and id 3 give "1.2#3", the form that parsePackPlanPath takes apart again.
std::string packPlanPath(std::string_view packageVersion, std::int64_t id) {
    return std::string(packageVersion) + "#" + std::to_string(id);
}

std::optional<std::pair<std::string, std::int64_t>> parsePackPlanPath(std::string_view path) {
    const std::optional<std::int64_t> id = packPlanTemplateId(path);
    if (!id) return std::nullopt;
    return std::make_pair(std::string(path.substr(0, path.find('#'))), *id);
}

std::string packPlanOriginText(std::string_view path) {
    const auto parsed = parsePackPlanPath(path);
    // A path without a readable template id is shown as it is.
    if (!parsed) return std::string(path);
    const std::string n = std::to_string(parsed->second);
    const std::string& v = parsed->first;
    return tr("Version " + v + " · From plan " + n, "版本 " + v + " · 来自计划 " + n,
              "バージョン " + v + " · プラン" + n + "から", "Versión " + v + " · Del plan " + n);
}

std::optional<RecordInfoRow> planPackOriginRow(const Plan& plan) {
    if (plan.packPlanPath.empty()) return std::nullopt;
    return RecordInfoRow{"package-x-generic-symbolic", tr("Plan Packs", "计划包", "プランパック", "Paquetes de planes"),
                         packPlanOriginText(plan.packPlanPath)};
}

Plan packPlaceholder(const PlanTemplate& entry, const PlanPackModel& model,
                     const std::map<std::string, std::string>& values, const Uuid& category, const DateTime& createdAt,
                     std::int64_t id) {
    const PlanRenderResult rendered = renderPlanTemplate(entry, model.variables, values);
    PlanModel placeholder;
    // A failed render still yields a plan, with default contents and its path set, so the plan
    // remains tied to its template. From a good render only these five fields are taken.
    if (rendered.model) {
        placeholder.off = rendered.model->off;
        placeholder.sleep = rendered.model->sleep;
        placeholder.maxCount = rendered.model->maxCount;
        placeholder.desc = rendered.model->desc;
        placeholder.trigger = rendered.model->trigger;
    }
    return createPlan(std::move(placeholder), {.createdAt = createdAt,
                                               .category = category,
                                               .packPlanPath = packPlanPath(model.packageVersion, id)});
}

void instantiatePackPlans(Tx& tx, AppDatabase& db, const Uuid& category, const std::map<std::string, std::string>& values,
                          const PlanPackModel& model) {
    // Read once so that all plans of the pack share one creation time.
    const DateTime now = DateTime::now();
    std::vector<Plan> placeholders;
    for (std::size_t n = 0; n < model.plans.size(); ++n) {
        const PlanTemplateId id = model.plans[n].id();
        // A template without an id is skipped, because no path could lead back to it. An id of
        // another kind throws, and as the insert comes after the loop, no plan has been inserted
        // by then. The message counts from 1, so the second template is plans[2].
        if (id.kind == PlanTemplateId::Kind::absent) continue;
        if (id.kind != PlanTemplateId::Kind::number)
            throw ArgumentError("plans[" + std::to_string(n + 1) + "]: id must be a positive integer");
        placeholders.push_back(packPlaceholder(model.plans[n], model, values, category, now, id.value));
    }
    db.planDao().insertAll(tx, placeholders);
}

Task<void> instantiatePackPlans(AppDatabase& db, Uuid category, std::map<std::string, std::string> values,
                                PlanPackModel model) {
    // The body owns its values and model, but the database is held by reference and must outlive
    // the task.
    auto body = [&db, category, values = std::move(values), model = std::move(model)](Tx& tx) {
        instantiatePackPlans(tx, db, category, values, model);
    };
    co_await db.transaction(std::move(body));
}

namespace {

bool holdsTrigger(const std::vector<TriggerModel>& triggers, const TriggerModel& t) {
    return std::find(triggers.begin(), triggers.end(), t) != triggers.end();
}

// Null, an empty text and a text of spaces are blank; a list or map is not, even when empty.
bool blankDesc(const nlohmann::ordered_json& desc) {
    return desc.is_null() || (desc.is_string() && trimmed(desc.get_ref<const std::string&>()).empty());
}

// With duplicate ids the first template wins.
const PlanTemplate* templateWithId(const PlanPackModel& model, std::int64_t id) {
    for (const PlanTemplate& entry : model.plans) {
        const PlanTemplateId entryId = entry.id();
        if (entryId.kind == PlanTemplateId::Kind::number && entryId.value == id) return &entry;
    }
    return nullptr;
}

// Gives nothing both when the template is gone and when it fails to render; followTemplateRender
// treats the two alike.
std::optional<PlanModel> renderedWithId(const PlanPackModel& model, std::int64_t id,
                                        const std::map<std::string, std::string>& values) {
    const PlanTemplate* entry = templateWithId(model, id);
    if (!entry) return std::nullopt;
    return renderPlanTemplate(*entry, model.variables, values).model;
}

}  // namespace

void followTemplateRender(Plan& plan, const std::optional<PlanModel>& before, const std::optional<PlanModel>& after) {
    // With no new render there is nothing to follow, so the plan stays as it was.
    if (!after) return;
    PlanModel& m = plan.model;
    // The description is replaced only if blank or still equal to the old render. With "Drink
    // water" before and "Drink tea" after, a plan saying "Drink water" changes, while one edited
    // to "Drink milk" keeps its text.
    if (blankDesc(m.desc) || (before && m.desc == before->desc)) m.desc = after->desc;
    std::vector<TriggerModel> triggers = after->trigger;
    for (const TriggerModel& t : m.trigger) {
        // A trigger found in the old render is a copy and gives way to the new ones; others belong
        // to the user and are kept unless the new render has an equal one. Old render [A, B], plan
        // [B, C] and new render [D] give [D, C]. Without an old render no trigger counts as a
        // copy.
        const bool copied = before && holdsTrigger(before->trigger, t);
        if (!copied && !holdsTrigger(triggers, t)) triggers.push_back(t);
    }
    m.trigger = std::move(triggers);
}

void refreshPackPlanCopies(Tx& tx, AppDatabase& db, const Uuid& category, const PlanPackModel& beforeModel,
                           const std::map<std::string, std::string>& beforeValues, const PlanPackModel& afterModel,
                           const std::map<std::string, std::string>& afterValues) {
    for (const Plan& stored : db.planCategoryDao().getPlansOfCategory(tx, category, true)) {
        const std::optional<std::int64_t> id = packPlanTemplateId(stored.packPlanPath);
        if (!id) continue;
        // Works on a copy so that the stored model is still there to compare with, and a plan that
        // comes out equal is not written.
        Plan plan = stored;
        followTemplateRender(plan, renderedWithId(beforeModel, *id, beforeValues),
                             renderedWithId(afterModel, *id, afterValues));
        if (!(plan.model == stored.model)) db.planDao().updatePlan(tx, plan);
    }
}

std::map<std::string, std::string> defaultVariableValues(const PlanPackModel& model) {
    std::map<std::string, std::string> values;
    for (const PlanPackVariable& v : model.variables)
        if (!trimmed(v.varName).empty()) values[v.varName] = v.defaultText();
    return values;
}

std::string effectiveVariableValue(const PlanCatg& category, const PlanPackVariable& variable) {
    const auto it = category.variables.find(variable.varName);
    // A stored value wins even when empty. With default "5" and a stored empty text the result is
    // empty, so missingRequiredVariables lists a required variable the user has blanked.
    return it != category.variables.end() ? it->second : variable.defaultText();
}

std::vector<PlanPackVariable> requiredCategoryVariables(const PlanPackModel& model) {
    std::vector<PlanPackVariable> out;
    for (const PlanPackVariable& v : model.variables)
        if (!trimmed(v.varName).empty() && v.required) out.push_back(v);
    return out;
}

std::vector<PlanPackVariable> optionalCategoryVariables(const PlanPackModel& model) {
    std::vector<PlanPackVariable> out;
    for (const PlanPackVariable& v : model.variables)
        if (!trimmed(v.varName).empty() && !v.required) out.push_back(v);
    return out;
}

std::vector<PlanPackVariable> missingRequiredVariables(const PlanCatg& category, const PlanPackModel& model) {
    std::vector<PlanPackVariable> out;
    for (const PlanPackVariable& v : requiredCategoryVariables(model))
        if (trimmed(effectiveVariableValue(category, v)).empty()) out.push_back(v);
    return out;
}

// Takes the category by value, so the caller's own object changes only if the result is assigned
// to it.
PlanCatg withVariableValue(PlanCatg category, const std::string& varName, const std::string& value) {
    category.variables[varName] = value;
    return category;
}

}  // namespace ksv
