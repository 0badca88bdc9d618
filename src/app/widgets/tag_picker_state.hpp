// The rules of the tag editors, apart from their widgets: what a typed or picked tag becomes, and
// the set the tag picker collects. The chips editor keeps no tags (its owner does); the picker
// keeps this set until its owner clears it or the picker goes away.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ordered_set.hpp"

namespace ksv {

// The tag a text stands for: the text without surrounding white space; none when nothing is left.
std::optional<std::string> tagFromText(std::string_view text);

class TagPickerState {
public:
    // The selection starts as `initial` in its order, duplicates dropped.
    explicit TagPickerState(const std::vector<std::string>& initial = {});

    const OrderedSet<std::string>& selected() const { return selected_; }
    // A copy for the owner: later changes of the picker do not reach it.
    OrderedSet<std::string> selectedTags() const { return selected_; }

    // A submitted or picked text: its tag is added (one already chosen keeps its place). True
    // when there was a tag, so the field is to be emptied; a blank text changes nothing.
    bool add(std::string_view text);
    void remove(const std::string& tag) { selected_.erase(tag); }
    void clear() { selected_ = {}; }

private:
    OrderedSet<std::string> selected_;
};

}  // namespace ksv
