// A titled list of tags shown as small chips, with an "Add Tag" button. It never changes the list
// it is given: additions and deletions go to its owner, which changes its list and hands the new
// one back with setTags. A chip's tap asks whether to copy or delete that tag.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/tag_picker_dialog.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct TagChipsEditorFields {
    std::string title;
    std::vector<std::string> tags;
    std::string iconName;
    // A new tag, trimmed and not empty; duplicates are the owner's choice.
    std::function<void(const std::string&)> onAdd;
    std::function<void(const std::string&)> onDelete;
    // The tags the search button of the add dialog offers; none offers none.
    TagSource planTags;
};

class TagChipsEditor {
public:
    explicit TagChipsEditor(TagChipsEditorFields fields);
    ~TagChipsEditor();
    TagChipsEditor(const TagChipsEditor&) = delete;
    TagChipsEditor& operator=(const TagChipsEditor&) = delete;

    Gtk::Widget& widget();
    void setTags(std::vector<std::string> tags);

private:
    struct View;
    std::unique_ptr<View> view_;
};

}  // namespace ksv
