// What the multi-select bar offers: nothing while nothing is ticked, "No Date" only on a dated
// list, the kind's order kept, the select-all glyph by the all-selected flag alone, and a kind
// with another table (a delete-only one, as the plans will have) getting only its own actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/selection_action_bar_state.hpp"

using namespace ksv;

namespace {

std::vector<std::string> offeredKeys(const std::vector<SelectionActionSpec>& kind, const SelectionBarView& view) {
    std::vector<std::string> keys;
    for (std::size_t i : view.actions) keys.emplace_back(kind.at(i).key);
    return keys;
}

}  // namespace

TEST(SelectionActionBarStateTest, TaskKindOffersItsActionsByTheSelectionAndTheList) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* what;
        SelectionBarInputs in;
        bool barShown;
        Keys actions;
        SelectAllGlyph glyph;
    };
    const Keys all{"noDate", "specifyDate", "delete"};
    const Case cases[] = {
        {"nothing ticked", {0, false, false}, false, {}, SelectAllGlyph::emptyCircle},
        {"nothing ticked, undated list", {0, false, true}, false, {}, SelectAllGlyph::emptyCircle},
        {"one ticked on a day", {1, false, false}, true, all, SelectAllGlyph::emptyCircle},
        {"all ticked on a day", {3, true, false}, true, all, SelectAllGlyph::checkedCircle},
        {"ticked on the undated list", {2, false, true}, true, {"specifyDate", "delete"}, SelectAllGlyph::emptyCircle},
        {"all ticked on the undated list", {2, true, true}, true, {"specifyDate", "delete"},
         SelectAllGlyph::checkedCircle},
    };
    const std::vector<SelectionActionSpec>& kind = taskSelectionActions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SelectionBarView view = selectionBarView(kind, c.in);
        EXPECT_EQ(view.barShown, c.barShown);
        EXPECT_EQ(offeredKeys(kind, view), c.actions);
        EXPECT_EQ(view.selectAll, c.glyph);
    }
    EXPECT_EQ(selectAllIconName(SelectAllGlyph::checkedCircle), "radio-checked-symbolic");
    EXPECT_EQ(selectAllIconName(SelectAllGlyph::emptyCircle), "radio-symbolic");
}

TEST(SelectionActionBarStateTest, AnotherKindGetsOnlyItsOwnTable) {
    const std::vector<SelectionActionSpec> deleteOnly{
        {kDeleteSelectionAction, [] { return std::string("Delete"); }, "user-trash-symbolic", false}};
    EXPECT_EQ(offeredKeys(deleteOnly, selectionBarView(deleteOnly, {4, false, false})),
              std::vector<std::string>{"delete"});
    EXPECT_FALSE(selectionBarView(deleteOnly, {0, true, false}).barShown);
}
