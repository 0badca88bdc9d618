// The types a plan package variable can have, their names in package documents and the sample
// value of each.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"

namespace ksv {

// PlanPackVarType itself is one of the model's enumerations (model/enums.hpp).

std::string_view planPackVarTypeName(PlanPackVarType type);
// Raises ArgumentError ("`x` is not one of the supported values: string, ...") for other texts.
PlanPackVarType planPackVarTypeFromName(std::string_view name);
// The value a template sees for a variable that has neither a given value nor a default.
nlohmann::ordered_json planPackVarTypeSample(PlanPackVarType type);

}  // namespace ksv
