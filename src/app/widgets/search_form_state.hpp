// What the search form does with the filter it edits, apart from its widgets. The form works on a
// copy of its source's value taken when it opens; nothing reaches the source until Confirm or
// Clear. The full form has the keyword, optionally the tag picker, and the three switches; the
// simple one only "Show Deleted".
#pragma once

#include <optional>
#include <string>

#include "app/widgets/tag_picker_state.hpp"
#include "model/search_model.hpp"

namespace ksv {

struct SearchFormOptions {
    bool simple = false;
    bool showTags = false;
    // Clear of the full form closes the surrounding popup instead of redrawing the form.
    bool closeOnClear = false;
};

// What the form's owner does after Clear.
struct SearchFormClearEffect {
    // The full form: the source's notifier is cleared (for the active filter, saved empty).
    bool clearSource = false;
    // The simple form: this model goes to onConfirm.
    std::optional<SearchModel> confirmed;
    bool close = false;
};

class SearchFormState {
public:
    SearchFormState(SearchModel start, SearchFormOptions options);

    const SearchFormOptions& options() const { return options_; }
    const SearchModel& working() const { return working_; }
    bool hasTagPicker() const { return !options_.simple && options_.showTags; }
    // The tag picker's set; only meaningful when hasTagPicker().
    TagPickerState& tagPicker() { return tags_; }
    const TagPickerState& tagPicker() const { return tags_; }

    // The keyword field's text (the form shows it and its clear button from here).
    std::string keywordText;

    void setIncludeDeleted(bool on) { working_.includeDeleted = on; }
    void setIncludeChildren(bool on) { working_.includeChildren = on; }
    void setShowHidden(bool on) { working_.showHidden = on; }

    // The model Confirm hands to onConfirm. The keyword is not trimmed; an empty field is none.
    // With the tag picker, an emptied selection is none, never an empty set; without it the
    // tags the form started with stay.
    SearchModel confirm() const;
    // Empties what the form shows and says what the owner does next.
    SearchFormClearEffect clear();

private:
    SearchModel working_;
    SearchFormOptions options_;
    TagPickerState tags_;
};

}  // namespace ksv
