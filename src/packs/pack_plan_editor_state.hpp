// What the pack plan editor holds of the entry being edited: the YAML or JSON text as the user
// left it and why it last failed to read (none while it reads). Reading it gives the entry's
// template; the editor's check and its render preview start from there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/plan_template.hpp"

namespace ksv {

struct PackPlanEditorState {
    std::string text;
    std::optional<std::string> parseError;
};

// The template of the state's text, clearing the parse error; none, with the reader's message
// kept as the parse error ("YAML/JSON root must be a mapping" for a list), when it does not read.
std::optional<PlanTemplate> parsePlanTemplate(PackPlanEditorState& state);

// Whether the text differs from the entry as the editor first showed it (its YAML text).
bool isPackPlanTextChanged(std::string_view text, const PlanTemplate& original);

}  // namespace ksv
