// The edit form of one variable of a package: the variable as opened and as edited. The default
// is kept as the value its text means for the current type, so a type change re-reads the text
// the user sees ("42" is the number 42 for an integer and the text "42" for a string). Saving
// and deleting go through the package page's form; nothing is stored here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/plan_pack_variable.hpp"

namespace ksv {

class PlanPackEditController;

class PackVariableEditController : public EditController<PlanPackVariable> {
public:
    // The variable at `index` of the package's current variables; past the end, a blank one,
    // which Save appends.
    PackVariableEditController(PlanPackEditController& packController, std::size_t index);

    std::size_t index() const { return index_; }

    std::vector<std::string> errors() const override { return current().varNameErrors(); }
    std::optional<DraftType> entityKind() const override { return DraftType::planPackVariable; }
    bool canCopy() const override { return false; }

    void setVarName(std::string_view text);
    void setName(std::string_view text);
    void setDescription(std::string_view text);
    // The default's text is kept and read again for the new type.
    void setType(PlanPackVarType type);
    void setDefaultText(std::string_view text);
    void setRequired(bool required);
    // The "Default" field's text: what the user typed, kept across type changes.
    const std::string& defaultText() const { return defaultText_; }

    void replaceVariable();
    void removeVariable();

private:
    PlanPackEditController& pack_;
    std::size_t index_;
    std::string defaultText_;
};

// The default a variable stores for a text under a type: none for an empty text, else the
// typed value.
std::optional<nlohmann::ordered_json> variableDefaultFromText(PlanPackVarType type, std::string_view text);

}  // namespace ksv
