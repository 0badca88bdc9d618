// The single-choice dialog without a display: the search over the labels, the "none" entry and
// the empty text, and what SelectDialog<T> hands to its display part.
#include <gtest/gtest.h>

#include "app/widgets/select_dialog.hpp"
#include "app/widgets/select_dialog_state.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {
struct SelectTestTag {
    std::string text;
    int id = 0;
    std::string label() const { return text; }
    friend bool operator==(const SelectTestTag&, const SelectTestTag&) = default;
};
}  // namespace

// Catches a case-sensitive search, a trimmed search text, a search that reorders the items, or
// one that folds only ASCII letters.
TEST(SelectDialogStateTest, SearchKeepsTheItemsWhoseLabelContainsTheText) {
    const std::vector<std::string> labels = {"Morning Run", "evening run", "Reading", "ÉCOLE", "Gym  "};
    struct Case {
        const char* search;
        std::vector<std::size_t> shown;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}},
        {"RUN", {0, 1}},
        {"run", {0, 1}},
        {"ing", {0, 1, 2}},
        {"école", {3}},
        {" run", {0, 1}},
        {"run ", {}},
        {"gym  ", {4}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SelectDialogState state(labels, true);
        ASSERT_TRUE(state.setSearchText(c.search));
        EXPECT_EQ(state.shownItems(), c.shown) << "search \"" << c.search << "\"";
        EXPECT_EQ(state.searchText(), c.search);
    }
}

// Catches a search applied without the search field, or shown items that are not reset when the
// text is emptied again.
TEST(SelectDialogStateTest, ShownItemsStartFullAndFollowEveryChange) {
    SelectDialogState noSearch({"a", "b"}, false);
    EXPECT_FALSE(noSearch.setSearchText("a"));
    EXPECT_EQ(noSearch.shownItems(), (std::vector<std::size_t>{0, 1}));

    SelectDialogState state({"apple", "banana", "cherry"}, true);
    EXPECT_EQ(state.shownItems(), (std::vector<std::size_t>{0, 1, 2}));
    state.setSearchText("an");
    EXPECT_EQ(state.shownItems(), (std::vector<std::size_t>{1}));
    state.setSearchText("");
    EXPECT_EQ(state.shownItems(), (std::vector<std::size_t>{0, 1, 2}));
}

// Catches a label that is not UTF-8 breaking the search, or not matching its readable part.
TEST(SelectDialogStateTest, ALabelThatIsNotUtf8StillMatches) {
    EXPECT_TRUE(selectLabelMatches("Bad\xff Label", "label"));
    EXPECT_FALSE(selectLabelMatches("Bad\xff Label", "other"));
}

// Catches the empty text shown beside a "none" entry, or a list shown with nothing in it.
TEST(SelectDialogStateTest, TheEmptyTextShowsOnlyWithoutItemsAndWithoutNone) {
    EXPECT_FALSE(SelectDialogState({}, true).showsList(false));
    EXPECT_TRUE(SelectDialogState({}, true).showsList(true));
    SelectDialogState searched({"a"}, true);
    searched.setSearchText("zzz");
    EXPECT_TRUE(searched.showsList(false)) << "a search that matches nothing leaves an empty list, not the empty text";
}

// Catches the chosen entry drawn on the wrong row (an equal item later in the list, the "none"
// entry while a value is chosen), or labels taken from the wrong accessor.
TEST(SelectDialogStateTest, TheDialogMarksTheCurrentValueAndLabelsItsItems) {
    SelectDialog<SelectTestTag> d;
    d.titleWord = "Tag";
    d.items = {{"work", 1}, {"home", 2}, {"home", 2}};
    d.current = SelectTestTag{"home", 2};
    SelectDialogView v = d.view();
    EXPECT_EQ(v.labels, (std::vector<std::string>{"work", "home", "home"}));
    EXPECT_EQ(v.currentIndex, 1u);
    EXPECT_FALSE(v.currentIsNone);

    d.current.reset();
    v = d.view();
    EXPECT_EQ(v.currentIndex, std::nullopt);
    EXPECT_TRUE(v.currentIsNone);

    d.current = SelectTestTag{"gone", 9};
    v = d.view();
    EXPECT_EQ(v.currentIndex, std::nullopt);
    EXPECT_FALSE(v.currentIsNone) << "a value not among the items marks no entry, not the none entry";

    d.labelOf = [](const SelectTestTag& t) { return "#" + t.text; };
    EXPECT_EQ(d.view().labels.front(), "#work");

    SelectDialog<std::string> texts;
    texts.items = {"x", "y"};
    EXPECT_EQ(texts.view().labels, (std::vector<std::string>{"x", "y"}));
}

// Catches a title that ignores the word order of the language.
TEST(SelectDialogStateTest, TitlePlacesTheWordByLanguage) {
    struct Case {
        Language language;
        const char* title;
    };
    const Case cases[] = {{Language::en, "Select Category"},
                          {Language::zh, "选择Category"},
                          {Language::ja, "Categoryを選択"},
                          {Language::es, "Seleccionar Category"}};
    for (const Case& c : cases) {
        AppLocalizations::setCurrent(c.language);
        EXPECT_EQ(selectDialogTitle("Category"), c.title);
    }
    AppLocalizations::setCurrent(Language::en);
}
