/*
 * Converts a category through the generic field code, except for its variables, which are a map in
 * memory but a text in JSON and so are handled by hand in both directions.
 */
#include "model/plan_category.hpp"

#include "model/json_read.hpp"
#include "model/lenient_json.hpp"

namespace ksv {

nlohmann::ordered_json PlanCatg::toJson() const {
    nlohmann::ordered_json out = fieldsToJson(*this);
    // Assigning to an existing key keeps its place in the key order.
    out["variables_json"] = encodeVariablesJson(variables);
    return out;
}

PlanCatg PlanCatg::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    nlohmann::ordered_json rest = value;
    std::map<std::string, std::string> variables;
    if (auto it = rest.find("variables_json"); it != rest.end()) {
        if (it->is_string())
            variables = parseVariablesJson(it->get<std::string>()).values;
        else if (it->is_object())
            variables = parseVariablesJson(it->dump()).values;
        else if (!it->is_null())
            throw JsonTypeError("\"variables_json\" must be a text, not " + std::string(it->type_name()));
        // Removed from the copy so that the generic reader does not meet a text where the field is
        // a map.
        rest.erase(it);
    }
    PlanCatg c = fieldsFromJson<PlanCatg>(rest);
    c.variables = std::move(variables);
    return c;
}

}  // namespace ksv
