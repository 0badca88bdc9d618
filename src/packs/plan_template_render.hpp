// Rendering a plan entry of a package: the object written as compact JSON, that text rendered
// strictly with the package's variables (given values, else defaults, else samples), the result
// decoded, texts that templates leave in number and flag keys turned into numbers and flags, and
// read as a plan. Every failure is reported in the result, never raised.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/plan_pack_variable.hpp"
#include "model/plan_template.hpp"
#include "packs/plan_render_result.hpp"
#include "packs/template_rendering.hpp"

namespace ksv {

// Renders the entry with the variables; `values` are value texts by variable name (an empty
// text counts as not given).
PlanRenderResult renderPlanTemplate(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables,
                                    const std::map<std::string, std::string>& values = {});

// The rendering of a template map, for callers that map the variables once for many renders.
PlanRenderResult renderPlanTemplate(const nlohmann::ordered_json& templateMap,
                                    const std::vector<TemplateVariable>& variables,
                                    const std::map<std::string, std::string>& values = {});

// In place, on a freshly rendered plan object: integer texts of index, id, sleep, max_count and
// style.color become integers; "true"/"false" texts (any letter case, blanks around) of off,
// active and style.show_in_banner, style.reminder, style.hide become flags. Nothing else
// changes.
void coerceRenderedPlanMap(nlohmann::ordered_json& map);

// A rendered plan object as a plan: the older shapes upgraded, then read strictly, except that
// a missing or null desc reads as a null desc, which validation reports, rather than failing.
PlanModel readRenderedPlan(nlohmann::ordered_json map);

}  // namespace ksv
