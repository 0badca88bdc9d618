// One variable of a plan package: the identifier its templates use (`varName`), the label and
// description the user sees, its type, an optional default of any JSON value and whether a
// value must be given. Package documents and the variables column hold it in the JSON form
// {var_name, name, description, type, default, required}, every key written, in that order.
//
// Reading: every key may be missing or null (texts empty, type string, no default, required
// true); a wrong type is a JsonTypeError, an unknown type name an ArgumentError
// "`x` is not one of the supported values: string, integer, boolean, duration, time, date".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/plan_pack_var_type.hpp"
#include "model/record.hpp"

namespace ksv {

struct PlanPackVariable {
    static constexpr std::string_view kRecordName = "PlanPackVariable";

    std::string varName;
    std::string name;
    std::string description;
    PlanPackVarType type = PlanPackVarType::string;
    std::optional<nlohmann::ordered_json> defaultValue;
    bool required = true;

    static constexpr auto fields = std::make_tuple(
        field("varName", &PlanPackVariable::varName, "var_name"), field("name", &PlanPackVariable::name),
        field("description", &PlanPackVariable::description), field("type", &PlanPackVariable::type),
        field("defaultValue", &PlanPackVariable::defaultValue, "default"), field("required", &PlanPackVariable::required));

    friend bool operator==(const PlanPackVariable& a, const PlanPackVariable& b) { return fieldsEqual(a, b); }

    // The empty text without a default, else its text form (true, 25, a text as it is).
    std::string defaultText() const;
    // "var_name cannot be empty" for a blank name, "var_name must be a valid identifier" for a
    // name (as stored, surrounding blanks included) that is not a letter or "_" followed by
    // letters, digits and "_"; nothing for a good name.
    std::vector<std::string> varNameErrors() const;
};

// The text form of a variable's default: empty when there is none; never raises.
std::string defaultValueText(const std::optional<nlohmann::ordered_json>& value);

}  // namespace ksv
