#include "app/widgets/tag_picker_dialog.hpp"

#include "app/widgets/select_dialog.hpp"
#include "app/widgets/select_dialog_state.hpp"
#include "platform/logger.hpp"

namespace ksv {

std::vector<std::string> tagsMatching(const std::vector<std::string>& tags, std::string_view typed) {
    std::vector<std::string> out;
    for (const auto& tag : tags) {
        if (selectLabelMatches(tag, typed)) out.push_back(tag);
    }
    return out;
}

// The plan tags are read before the dialog opens: they come from a live provider that already
// holds them once any plan screen has been shown, and a failing read offers an empty list.
Task<std::optional<std::string>> showTagPickerDialog(Gtk::Widget* over, TagSource tags) {
    std::vector<std::string> items;
    if (tags) {
        try {
            items = co_await tags();
        } catch (const std::exception& e) {
            Logger::instance().warning("The plan tags could not be read", e.what());
        }
    }
    SelectDialog<std::string> dialog{.titleWord = "tags", .items = std::move(items), .showNone = false, .showSearch = true,
                                      .widgetName = "tag-picker-dialog"};
    co_return co_await dialog.show(over);
}

}  // namespace ksv
