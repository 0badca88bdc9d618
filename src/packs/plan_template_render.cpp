/*
 * Carries a plan template from its JSON object to a PlanModel. The template text is rendered,
 * decoded again, has its number and flag texts converted, and is then normalized and read.
 * Conversion has to precede the reading, because a template inside quotes leaves a text where the
 * plan expects a number or flag. Failures in decoding or reading are caught and stored as the
 * result's error.
 */
#include "packs/plan_template_render.hpp"

#include <cmath>

#include "model/plan_normalizer.hpp"
#include "packs/yaml_json_reader.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

void coerceInteger(Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return;
    Json typed = typedVariableValue(PlanPackVarType::integer, it->get<std::string>());
    // typedVariableValue hands back a text it cannot read, so "5" becomes 5 while "5s" stays for
    // the reader to judge.
    if (typed.is_number_integer()) *it = std::move(typed);
}

void coerceFlag(Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return;
    // Accepts more than typedVariableValue does for booleans: " True " becomes true here, while a
    // word such as "yes" is left alone.
    const std::string word = asciiLower(trimmed(it->get_ref<const std::string&>()));
    if (word == "true") *it = true;
    else if (word == "false") *it = false;
}

}  // namespace

PlanRenderResult renderPlanTemplate(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables,
                                    const std::map<std::string, std::string>& values) {
    return renderPlanTemplate(plan.map, templateVariables(variables), values);
}

PlanRenderResult renderPlanTemplate(const Json& templateMap, const std::vector<TemplateVariable>& variables,
                                    const std::map<std::string, std::string>& values) {
    PlanTemplateText text = renderPlanTemplateText(templateMap, variables, values);
    PlanRenderResult result;
    result.output = std::move(text.output);
    // The output is already stored, so a failed render still gives the caller its partly filled
    // text.
    if (text.error) {
        result.error = std::move(text.error);
        result.isTemplateError = text.isTemplateError;
        return result;
    }
    try {
        Json decoded = readJsonValue(result.output);
        if (!decoded.is_object()) {
            result.error = "render failed: root is not an object";
            return result;
        }
        result.model = readRenderedPlan(std::move(decoded));
    } catch (const std::exception& e) {
        // isTemplateError stays false here, which keeps a bad result apart from an undefined name.
        // No model is set either, since the assignment happens only once the reading succeeds.
        result.error = std::string("render result is invalid: ") + e.what();
    }
    return result;
}

void coerceRenderedPlanMap(Json& map) {
    if (!map.is_object()) return;
    for (const char* key : {"index", "id", "sleep", "max_count"}) coerceInteger(map, key);
    for (const char* key : {"off", "active"}) coerceFlag(map, key);
    if (const auto style = map.find("style"); style != map.end() && style->is_object()) {
        coerceInteger(*style, "color");
        for (const char* key : {"show_in_banner", "reminder", "hide"}) coerceFlag(*style, key);
    }
}

PlanModel readRenderedPlan(Json map) {
    // Needed first, as coerceRenderedPlanMap quietly ignores anything but an object.
    jsonRequireObject(map, "plan");
    coerceRenderedPlanMap(map);
    // A template without a desc is a plan to report, not one that cannot be read: the strict
    // reader insists on the key, so it reads a stand-in and the plan gets the null back.
    const auto desc = map.find("desc");
    // Worked out before the key is written, because adding to an ordered object can invalidate the
    // iterator. An empty desc text is not counted as missing and stays empty.
    const bool noDesc = desc == map.end() || desc->is_null();
    if (noDesc) map["desc"] = "";
    PlanModel plan = fromJsonNormalized(map);
    if (noDesc) plan.desc = nullptr;
    return plan;
}

}  // namespace ksv
