// One plan entry of a plan package, held as the object the document or the stored column gave
// (key order kept) until it is rendered: a plan definition whose texts may hold template
// expressions, plus `id`, the plan's number inside the package by which bound plan categories
// refer to it. Its JSON form is that object.
//
// Rendering writes the object as compact JSON, renders that text strictly with the package's
// variables (given values, else defaults, else samples), decodes the result, turns texts that
// templates leave in number and flag keys into numbers and flags, and reads it as a plan. Every
// failure is reported in the result, never raised.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/record.hpp"
#include "packs/plan_pack_variable.hpp"
#include "packs/plan_render_result.hpp"
#include "packs/template_rendering.hpp"

namespace ksv {

// What an entry's "id" holds.
struct PlanTemplateId {
    enum class Kind {
        absent,      // no key, or null
        number,      // `value` is the number truncated towards zero
        notANumber,  // a text, flag, list or map
        outOfRange,  // a number beyond 64 bits, or not finite
    };
    Kind kind = Kind::absent;
    std::int64_t value = 0;

    // A number of 1 or more: the entry keeps it when ids are given out.
    bool isNumbered() const { return kind == Kind::number && value >= 1; }
};

struct PlanTemplate {
    static constexpr std::string_view kRecordName = "PlanTemplate";

    nlohmann::ordered_json map = nlohmann::ordered_json::object();

    static constexpr auto fields = std::make_tuple(field("map", &PlanTemplate::map));

    friend bool operator==(const PlanTemplate& a, const PlanTemplate& b) { return fieldsEqual(a, b); }

    // JsonTypeError for anything but an object.
    static PlanTemplate fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return map; }

    PlanTemplateId id() const;
    // Renders with the variables; `values` are value texts by variable name (an empty text
    // counts as not given).
    PlanRenderResult render(const std::vector<PlanPackVariable>& variables,
                            const std::map<std::string, std::string>& values = {}) const;
};

// "PlanTemplate(" + the map's text form + ")"
std::string toString(const PlanTemplate& t);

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
