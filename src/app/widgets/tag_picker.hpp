// Collects a set of tags inside a collapsible "More" section: typed (the "done" key) or picked
// from the plan tags. The picker tells nobody of changes; its owner reads the set when it needs
// it. The set is the picker's own, or one its owner keeps (the search form, which applies it on
// Confirm).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/tag_picker_dialog.hpp"
#include "app/widgets/tag_picker_state.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class TagPicker {
public:
    // A picker with its own set, started from `initialTags`.
    TagPicker(const std::vector<std::string>& initialTags, TagSource planTags);
    // A picker over a set its owner keeps; `state` must outlive the picker.
    TagPicker(TagPickerState& state, TagSource planTags);
    ~TagPicker();
    TagPicker(const TagPicker&) = delete;
    TagPicker& operator=(const TagPicker&) = delete;

    Gtk::Widget& widget();
    OrderedSet<std::string> selectedTags() const;
    void clear();
    // Redraws the chips after the set changed outside the picker.
    void refresh();

private:
    struct View;
    std::unique_ptr<TagPickerState> own_;
    std::unique_ptr<View> view_;
};

}  // namespace ksv
