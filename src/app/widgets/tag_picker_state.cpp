/*
 * Turns text into tags and collects them, with typed and picked text passing through the same
 * trimming.
 */
#include "app/widgets/tag_picker_state.hpp"

#include "platform/text_reading.hpp"

namespace ksv {

std::optional<std::string> tagFromText(std::string_view text) {
    std::string_view tag = trimmed(text);
    if (tag.empty()) return std::nullopt;
    return std::string(tag);
}

// The initial tags are taken as they are, without the trimming that add applies.
TagPickerState::TagPickerState(const std::vector<std::string>& initial) : selected_(initial.begin(), initial.end()) {}

bool TagPickerState::add(std::string_view text) {
    auto tag = tagFromText(text);
    if (!tag) return false;
    selected_.insert(std::move(*tag));
    return true;
}

}  // namespace ksv
