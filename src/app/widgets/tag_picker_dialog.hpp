// The plan-tag picker: a modal list of the tags that plans already use, with a search field, from
// which the tag editors take a tag instead of typing it. The tags come from the caller's source
// (the plan screens hand it planTagsProvider's value), so this layer knows nothing of plans; the
// list is empty until the source answers, and stays empty when it fails.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

using TagSource = std::function<Task<std::vector<std::string>>()>;

// The tags whose text contains `typed`, ignoring case, in their order: the picker's search.
std::vector<std::string> tagsMatching(const std::vector<std::string>& tags, std::string_view typed);

// The chosen tag; none for "Cancel", Escape or closing the window. No source offers no tags.
Task<std::optional<std::string>> showTagPickerDialog(Gtk::Widget* over, TagSource tags);

}  // namespace ksv
