/*
 * Turns package variables into a list of distinct names, then builds each assignment from the bits
 * of an index, so no table of assignments is ever stored.
 */
#include "packs/bool_variable_combinations.hpp"

#include <algorithm>

#include "platform/text_reading.hpp"

namespace ksv {

std::vector<std::string> boolVariableNames(const std::vector<PlanPackVariable>& variables) {
    std::vector<std::string> names;
    for (const auto& v : variables) {
        if (v.type != PlanPackVarType::boolean) continue;
        std::string name(trimmed(v.varName));
        // A repeated name would take a second bit while the map holds one key for both, doubling
        // the count with assignments that say nothing new.
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(std::move(name));
    }
    return names;
}

BoolVariableCombinations::BoolVariableCombinations(std::vector<std::string> names) : names_(std::move(names)) {
    if (names_.size() > kMaxNames)
        throw TooManyBooleanVariablesError("too many boolean variables: " + std::to_string(names_.size()) +
                                           " (at most " + std::to_string(kMaxNames) + " can be combined)");
}

BoolCombination BoolVariableCombinations::iterator::operator*() const {
    BoolCombination out;
    // With the names a and b, index 2 (binary 10) gives a "false" and b "true".
    for (std::size_t l = 0; l < names_->size(); ++l)
        out[(*names_)[l]] = (index_ >> l) & 1u ? "true" : "false";
    return out;
}

BoolVariableCombinations boolVariableCombinations(const std::vector<PlanPackVariable>& variables) {
    return BoolVariableCombinations(boolVariableNames(variables));
}

}  // namespace ksv
