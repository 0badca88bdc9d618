/*
 * Turns editor text into a template or a kept error message, and detects edits by plain text
 * comparison.
 */
#include "packs/pack_plan_editor_state.hpp"

#include "packs/yaml_json_reader.hpp"
#include "packs/yaml_writer.hpp"

namespace ksv {

std::optional<PlanTemplate> parsePlanTemplate(PackPlanEditorState& state) {
    state.parseError.reset();
    try {
        return PlanTemplate::fromJson(parseYamlOrJsonMap(state.text));
    } catch (const std::exception& e) {
        state.parseError = e.what();
        return std::nullopt;
    }
}

bool isPackPlanTextChanged(std::string_view text, const PlanTemplate& original) {
    // Reformatting that leaves the map equal still counts as a change.
    return text != toYamlText(original.map);
}

}  // namespace ksv
