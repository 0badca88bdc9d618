/*
 * Keeps the edited filter and builds the model handed on by Confirm or Clear. The keyword text and
 * the tag selection live beside working_ and are merged in by confirm(), so working() alone can
 * lag behind what the form shows.
 */
#include "app/widgets/search_form_state.hpp"

namespace ksv {

namespace {
std::vector<std::string> searchFormStartTags(const SearchModel& model) {
    if (!model.tags) return {};
    return model.tags->items();
}
}  // namespace

// Relies on the order of declaration: keywordText copies the keyword before start is moved into
// working_, and tags_ then reads working_.
SearchFormState::SearchFormState(SearchModel start, SearchFormOptions options)
    : keywordText(start.keyword.value_or("")), working_(std::move(start)), options_(options),
      tags_(searchFormStartTags(working_)) {}

SearchModel SearchFormState::confirm() const {
    if (options_.simple) return working_;
    SearchModel out = working_;
    if (keywordText.empty()) out.keyword.reset();
    else out.keyword = keywordText;
    if (options_.showTags) {
        if (tags_.selected().empty()) out.tags.reset();
        else out.tags = tags_.selectedTags();
    }
    return out;
}

SearchFormClearEffect SearchFormState::clear() {
    SearchFormClearEffect effect;
    if (options_.simple) {
        // Only this switch is reset; the keyword, the tags and the other switches stay in the
        // model.
        working_.includeDeleted = false;
        effect.confirmed = working_;
        return effect;
    }
    keywordText.clear();
    tags_.clear();
    working_ = SearchModel{};
    effect.clearSource = true;
    effect.close = options_.closeOnClear;
    return effect;
}

}  // namespace ksv
