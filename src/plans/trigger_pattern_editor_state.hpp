// The pattern editors of the trigger dialog without their widgets: one text field per key of the
// trigger's JSON form, their first texts, and what a changed text makes of the trigger. Texts are
// taken almost as typed; their meaning is checked by the dialog's Save. The one exception is
// "That": a text that is not a JSON object (read with the bounded reader) is kept out of the
// trigger and blocks Save with a message, so the user never saves the old object believing the
// new one was taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/trigger_model.hpp"

namespace ksv {

enum class PatternField {
    dateEvery, dateOn,
    advancedFrom, advancedEvery, advancedOn, advancedLast,
    dependIf, dependAfter, dependBefore,
    askAbout, askThat, askLastValue,
};

struct PatternFieldSpec {
    PatternField field;
    std::string label;
    std::string hint;
};

// The fields of the pattern's editor, in order; empty for a pattern no editor knows.
std::vector<PatternFieldSpec> patternEditorFields(std::string_view pattern);

// Split at ",", each part trimmed, empty parts dropped; none when no part is left.
std::optional<TextList> splitCommaList(std::string_view text);
// The list joined by "," without spaces; the empty text for none.
std::string joinCommaList(const std::optional<TextList>& list);

// What the field shows for the trigger (the empty text when the trigger is of another kind).
std::string patternFieldText(const TriggerModel& trigger, PatternField field);

// The trigger with the field's key set from the text; none when the trigger is of another kind
// or, for "That", when the text is not a JSON object.
std::optional<TriggerModel> applyPatternField(const TriggerModel& trigger, PatternField field, std::string_view text);

// The message Save shows while "That" holds such a text; none for a JSON object or an empty text.
std::optional<std::string> askThatTextError(std::string_view text);

// The texts of one open pattern editor and what blocks its Save.
class PatternEditorState {
public:
    explicit PatternEditorState(const TriggerModel& trigger);

    const std::vector<PatternFieldSpec>& fields() const { return fields_; }
    const std::string& text(PatternField field) const;
    // The text typed into a field; the trigger to write, when it changes the trigger.
    std::optional<TriggerModel> edit(const TriggerModel& current, PatternField field, std::string text);
    // Messages that must be shown before the controller's own on Save.
    std::vector<std::string> blockingMessages() const;

private:
    std::vector<PatternFieldSpec> fields_;
    std::vector<std::string> texts_;
};

}  // namespace ksv
