// What the bar of a multi-select page shows, without widgets. Each kind of entry (tasks, plans)
// gives its actions as a small table; the bar asks selectionBarView which of them to offer for
// the current selection and what the select-all toggle looks like.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

struct SelectionActionSpec {
    // The stable name the page's handler is called with.
    std::string_view key;
    // The button's text (or, for an icon button, its accessible name) in the current language.
    std::function<std::string()> label;
    // A themed icon name: the button shows only the icon. Empty: a text button.
    std::string_view iconName;
    // Offered only while the list shows dated entries (not the list without date).
    bool onlyWhileDated = false;
};

inline constexpr std::string_view kNoDateSelectionAction = "noDate";
inline constexpr std::string_view kSpecifyDateSelectionAction = "specifyDate";
inline constexpr std::string_view kDeleteSelectionAction = "delete";

// The task kind: "No Date" (dated lists only), "Specify Date" and the delete icon, in this order.
const std::vector<SelectionActionSpec>& taskSelectionActions();
// The plan kind: the delete icon.
const std::vector<SelectionActionSpec>& planSelectionActions();

struct SelectionBarInputs {
    std::size_t selectedCount = 0;
    bool allSelected = false;
    bool listShowsUndated = false;
};

enum class SelectAllGlyph { emptyCircle, checkedCircle };

struct SelectionBarView {
    // The bottom bar is there only while something is ticked.
    bool barShown = false;
    // Positions in the kind's table of the actions offered, in the table's order.
    std::vector<std::size_t> actions;
    SelectAllGlyph selectAll = SelectAllGlyph::emptyCircle;
    friend bool operator==(const SelectionBarView&, const SelectionBarView&) = default;
};

SelectionBarView selectionBarView(const std::vector<SelectionActionSpec>& kind, const SelectionBarInputs& in);

// The themed icon of the select-all toggle.
std::string_view selectAllIconName(SelectAllGlyph glyph);

}  // namespace ksv
