// The edit form of one plan entry of a package. The entry's YAML text is what is checked,
// compared for unsaved changes and saved; the form (the controller's plan value) shows the entry
// rendered with the package's default values. Form edits reach the text for the keys the form
// controls, as long as the entry's value for that key holds no template syntax, so nothing typed
// in either mode is lost on Save or on switching back to the text.
//
// Saving and deleting go through the package page's form; nothing is stored here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/plan_template.hpp"
#include "model/trigger_model.hpp"
#include "packs/plan_render_result.hpp"
#include "plans/plan_edit_controller.hpp"
#include "platform/clock.hpp"

namespace ksv {

class PlanPackEditController;

// Maps without their null-valued entries, at every depth; null items of lists stay.
nlohmann::ordered_json stripNullEntries(const nlohmann::ordered_json& value);
// Fallback's keys in fallback's order (merged where both hold maps), then value's other keys in
// value's order. Anything but two maps gives value unchanged.
nlohmann::ordered_json mergeMissingKeys(const nlohmann::ordered_json& value, const nlohmann::ordered_json& fallback);
// The JSON form of an empty plan definition: every key of a plan at its default, without id.
const nlohmann::ordered_json& planDefaultsMap();
PlanTemplate removeNullPlanKeys(const PlanTemplate& plan);
PlanTemplate fillMissingPlanKeys(const PlanTemplate& plan);

// The text field's edit when a snippet goes in. Offsets count characters (not bytes), as the
// text widget does.
struct SnippetEdit {
    std::string text;
    std::size_t caret = 0;  // right after the inserted snippet
};
// A text widget always reports a cursor, even before the user placed one, so the caller keeps
// `caretPlaced` itself: without it the snippet is appended. With it, the range from `start` to
// `end` (either order, clamped to the text) is replaced.
SnippetEdit insertSnippet(std::string_view text, bool caretPlaced, std::size_t start, std::size_t end,
                          std::string_view snippet);
// Every non-empty line indented two spaces; empty lines stay empty.
std::string indentLines(std::string_view text);
// The "Duration" chip's text. The short form drops seconds from an hour on ("2h" for 2 h 0 m
// 30 s), so it is used only when the plan reader takes it back to the same duration; otherwise
// the clock form, and whole seconds where neither reads back exactly (a day or more).
std::string durationSnippetText(Duration d);
// "{% if %}{% else %}{% endif %}"
std::string_view ifSnippetText();
// The "Triggers" chip's text: the trigger as a one-item YAML list, every line indented two
// spaces so that it stands as an item under a "trigger:" key.
std::string triggerSnippetText(const TriggerModel& trigger);

class PackPlanEditController : public PlanEditController {
public:
    // The entry at `index` of the package's current plans; an index outside the list opens an
    // empty entry, which Save appends.
    PackPlanEditController(PlanPackEditController& packController, std::size_t index);

    PlanPackEditController& packController() const { return pack_; }
    std::size_t index() const { return index_; }
    const PlanTemplate& openedTemplate() const { return template_; }

    // The text as saved: in form mode the form's edits written into the text's entry.
    std::string yamlText() const;
    const std::optional<std::string>& errorText() const { return errorText_; }
    bool yamlMode() const { return yamlMode_; }

    bool isDirty() const override;
    std::vector<std::string> errors() const override;
    bool isCopy() const override { return false; }
    bool canCopy() const override { return false; }
    std::optional<Uuid> recordUuid() const override { return std::nullopt; }
    bool isDeleted() const override { return false; }

    // The text field's change; notifies when the text changed.
    void setYamlText(std::string text);
    // The text rendered with the package's default values, or none (errorText says why).
    std::optional<PlanRenderResult> renderCurrent();
    // "" when the form is shown (or already was), else the message of the 4-second bar.
    std::string switchToForm();
    // Back to the text, with the form's edits written into it.
    void switchToYaml();
    // A clean-up command: "" when the text was rewritten (and the text is shown), else the
    // message of the bar with nothing changed.
    std::string applyTemplateTransform(PlanTemplate (*transform)(const PlanTemplate&));
    // Whether the form must leave the entry's key alone: its value holds template syntax (for
    // "time_taken" and "color", the style's value or the style itself).
    bool isTemplatedKey(std::string_view key) const;

    // Puts the text's entry back at the index (appends when the index is past the end); false
    // when the text does not read, the package unchanged.
    bool replacePlan();
    void removePlan();

private:
    // The entry of the text the form was rendered from, with the form's edits written in.
    nlohmann::ordered_json formWrittenMap() const;
    void changed();

    PlanPackEditController& pack_;
    std::size_t index_;
    PlanTemplate template_;
    std::string yamlText_;
    std::optional<std::string> errorText_;
    bool yamlMode_ = true;
    // The form's plan as rendered at the last switch to the form, and the entry it came from.
    PlanModel formBase_;
    nlohmann::ordered_json formSourceMap_ = nlohmann::ordered_json::object();
};

}  // namespace ksv
