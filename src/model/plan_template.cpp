/*
 * Keeps a plan entry as its raw object and interprets only the id, reporting unusable values as a
 * kind instead of throwing.
 */
#include "model/plan_template.hpp"

#include "model/deep_json.hpp"
#include "model/json_read.hpp"
#include "platform/errors.hpp"

namespace ksv {

using Json = nlohmann::ordered_json;

PlanTemplate PlanTemplate::fromJson(const Json& value) {
    jsonRequireObject(value, "plan");
    return PlanTemplate{value};
}

PlanTemplateId PlanTemplate::id() const {
    const auto it = map.find("id");
    if (it == map.end() || it->is_null()) return {};
    if (!it->is_number()) return {PlanTemplateId::Kind::notANumber};
    try {
        // The fraction is dropped, so 2.9 reads as 2, while 0.5 reads as 0 and counts as
        // unnumbered.
        return {PlanTemplateId::Kind::number, jsonToInteger<std::int64_t>(*it, "id")};
    } catch (const FormatError&) {
        return {PlanTemplateId::Kind::outOfRange};
    }
}

std::string toString(const PlanTemplate& t) { return "PlanTemplate(" + deepText(t.map) + ")"; }

}  // namespace ksv
