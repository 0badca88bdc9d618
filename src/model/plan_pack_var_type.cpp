/*
 * Converts variable types to and from their document names through the shared enumeration helpers,
 * and supplies a sample value for each type.
 */
#include "model/plan_pack_var_type.hpp"

#include "platform/errors.hpp"

namespace ksv {

std::string_view planPackVarTypeName(PlanPackVarType type) { return enumName(type); }

PlanPackVarType planPackVarTypeFromName(std::string_view name) {
    if (auto t = enumByName<PlanPackVarType>(name)) return *t;
    throw ArgumentError("`" + std::string(name) + "` is not one of the supported values: " +
                        enumNamesJoined<PlanPackVarType>());
}

nlohmann::ordered_json planPackVarTypeSample(PlanPackVarType type) {
    switch (type) {
        case PlanPackVarType::string: return "sample";
        case PlanPackVarType::integer: return 42;
        case PlanPackVarType::boolean: return true;
        case PlanPackVarType::duration: return "30m";
        case PlanPackVarType::time: return "08:30";
        case PlanPackVarType::date: return "2026-01-01";
    }
    // Reached only by a value outside the listed types; without a default case, a compiler can
    // warn when a new type has no sample.
    return "sample";
}

}  // namespace ksv
