/*
 * Edits one variable on its own copy and writes it back to the package form only on request. Each
 * setter copies the current variable, changes the copy and passes it whole to setValue. The
 * default exists twice, as typed text and as the value read from it, and the two setters that
 * touch it both go through variableDefaultFromText. The package form is held by reference and must
 * outlive this one.
 */
#include "plans/pack_screens/pack_variable_edit_controller.hpp"

#include <utility>

#include "packs/template_rendering.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"

namespace ksv {

namespace {

PlanPackVariable packVariableAt(const PlanPackEditController& pack, std::size_t index) {
    const auto& variables = pack.current().variables;
    return index < variables.size() ? variables[index] : PlanPackVariable{};
}

}  // namespace

std::optional<nlohmann::ordered_json> variableDefaultFromText(PlanPackVarType type, std::string_view text) {
    // An emptied field means no default, as the variable had before anything was typed.
    if (text.empty()) return std::nullopt;
    return typedVariableValue(type, std::string(text));
}

// The base is initialised first, so current() already holds the variable when defaultText_ is read
// from it.
PackVariableEditController::PackVariableEditController(PlanPackEditController& packController, std::size_t index)
    : EditController<PlanPackVariable>(packVariableAt(packController, index)),
      pack_(packController),
      index_(index),
      defaultText_(current().defaultText()) {}

void PackVariableEditController::setVarName(std::string_view text) {
    PlanPackVariable next = current();
    next.varName = std::string(text);
    setValue(std::move(next));
}

void PackVariableEditController::setName(std::string_view text) {
    PlanPackVariable next = current();
    next.name = std::string(text);
    setValue(std::move(next));
}

void PackVariableEditController::setDescription(std::string_view text) {
    PlanPackVariable next = current();
    next.description = std::string(text);
    setValue(std::move(next));
}

void PackVariableEditController::setType(PlanPackVarType type) {
    PlanPackVariable next = current();
    next.type = type;
    // Read from the kept text, not from the old value, so going from string to integer and back
    // loses nothing typed.
    next.defaultValue = variableDefaultFromText(type, defaultText_);
    setValue(std::move(next));
}

void PackVariableEditController::setDefaultText(std::string_view text) {
    defaultText_ = std::string(text);
    PlanPackVariable next = current();
    next.defaultValue = variableDefaultFromText(next.type, defaultText_);
    setValue(std::move(next));
}

void PackVariableEditController::setRequired(bool required) {
    PlanPackVariable next = current();
    next.required = required;
    setValue(std::move(next));
}

void PackVariableEditController::replaceVariable() {
    // Starts from the package as it is now, so changes made there since this form opened are kept.
    PlanPackModel next = pack_.current();
    // When index_ equals the list's size, the appended entry lands at index_, so a second call
    // replaces it instead of adding another.
    if (index_ < next.variables.size())
        next.variables[index_] = current();
    else
        next.variables.push_back(current());
    pack_.setValue(std::move(next));
}

void PackVariableEditController::removeVariable() {
    PlanPackModel next = pack_.current();
    if (index_ >= next.variables.size()) return;
    next.variables.erase(next.variables.begin() + static_cast<std::ptrdiff_t>(index_));
    pack_.setValue(std::move(next));
}

}  // namespace ksv
