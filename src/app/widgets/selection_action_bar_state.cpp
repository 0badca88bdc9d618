/*
 * Holds the action tables for tasks and plans and works out, without widgets, which entries of a
 * table fit a selection and how the select-all toggle looks.
 */
#include "app/widgets/selection_action_bar_state.hpp"

#include "platform/texts.hpp"

namespace ksv {

// Built on the first call and kept for the program's life, so the reference stays valid. Labels
// are functions, so a change of language needs no new table.
const std::vector<SelectionActionSpec>& taskSelectionActions() {
    static const std::vector<SelectionActionSpec> actions{
        {kNoDateSelectionAction, [] { return tr("No Date", "无日期", "日付なし", "Sin fecha"); }, {}, true},
        {kSpecifyDateSelectionAction, [] { return tr("Specify Date", "指定日期", "日付を指定", "Especificar fecha"); }, {},
         false},
        {kDeleteSelectionAction, [] { return tr("Delete", "删除", "削除", "Eliminar"); }, "user-trash-symbolic", false},
    };
    return actions;
}

const std::vector<SelectionActionSpec>& planSelectionActions() {
    static const std::vector<SelectionActionSpec> actions{
        {kDeleteSelectionAction, [] { return tr("Delete", "删除", "削除", "Eliminar"); }, "user-trash-symbolic", false},
    };
    return actions;
}

SelectionBarView selectionBarView(const std::vector<SelectionActionSpec>& kind, const SelectionBarInputs& in) {
    SelectionBarView view;
    // Set before the early return, because the toggle is shown even when nothing is selected and
    // the bar is hidden.
    view.selectAll = in.allSelected ? SelectAllGlyph::checkedCircle : SelectAllGlyph::emptyCircle;
    view.barShown = in.selectedCount > 0;
    if (!view.barShown) return view;
    for (std::size_t i = 0; i < kind.size(); ++i) {
        // Skipping keeps the original positions: for the task table in a list without dates the
        // result is 1 and 2, not 0 and 1.
        if (kind[i].onlyWhileDated && in.listShowsUndated) continue;
        view.actions.push_back(i);
    }
    return view;
}

std::string_view selectAllIconName(SelectAllGlyph glyph) {
    return glyph == SelectAllGlyph::checkedCircle ? "radio-checked-symbolic" : "radio-symbolic";
}

}  // namespace ksv
