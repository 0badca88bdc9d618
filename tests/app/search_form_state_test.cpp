// The search form's Confirm and Clear on its working copy, in the full and the simple form.
#include <gtest/gtest.h>

#include "app/widgets/search_form_state.hpp"
#include "model/uuid.hpp"

using namespace ksv;

namespace {

SearchModel searchFormSample() {
    SearchModel m;
    m.keyword = "gym";
    m.tags = OrderedSet<std::string>{"health", "morning"};
    m.planPk = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
    m.pgrId = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8058");
    m.includeDeleted = true;
    m.includeChildren = true;
    m.showHidden = true;
    return m;
}

}  // namespace

// A keyword is passed as typed (spaces kept), an emptied field gives none, and the switches
// ticked in the form reach the result with everything else the form started with.
TEST(SearchFormStateTest, ConfirmOfTheFullFormTakesTheFieldAsTyped) {
    struct Case {
        const char* typed;
        std::optional<std::string> keyword;
    };
    const Case cases[] = {{"  run ", "  run "}, {"   ", "   "}, {"", std::nullopt}, {"读书", "读书"}};
    for (const auto& c : cases) {
        SearchFormState form(searchFormSample(), {.simple = false, .showTags = false});
        form.keywordText = c.typed;
        form.setShowHidden(false);
        SearchModel out = form.confirm();
        EXPECT_EQ(out.keyword, c.keyword) << "typed [" << c.typed << "]";
        SearchModel expected = searchFormSample();
        expected.keyword = c.keyword;
        expected.showHidden = false;
        EXPECT_EQ(out, expected);
    }
}

// With the tag picker the chosen set is the result, and an emptied set is none, never an empty
// set; without it (My Day) the tags of the current filter stay untouched.
TEST(SearchFormStateTest, TagsOnConfirmFollowThePickerOnlyWhenItIsShown) {
    SearchFormState withPicker(searchFormSample(), {.showTags = true});
    ASSERT_TRUE(withPicker.hasTagPicker());
    EXPECT_EQ(withPicker.tagPicker().selected().items(), (std::vector<std::string>{"health", "morning"}));
    withPicker.tagPicker().add(" evening ");
    EXPECT_EQ(withPicker.confirm().tags->items(), (std::vector<std::string>{"health", "morning", "evening"}));
    withPicker.tagPicker().remove("health");
    withPicker.tagPicker().remove("morning");
    withPicker.tagPicker().remove("evening");
    EXPECT_FALSE(withPicker.confirm().tags.has_value());

    SearchFormState withoutPicker(searchFormSample(), {.showTags = false});
    EXPECT_FALSE(withoutPicker.hasTagPicker());
    withoutPicker.tagPicker().clear();
    EXPECT_EQ(withoutPicker.confirm().tags, searchFormSample().tags);

    // The simple form never shows the picker, whatever showTags says.
    SearchFormState simple(searchFormSample(), {.simple = true, .showTags = true});
    EXPECT_FALSE(simple.hasTagPicker());
}

// Clear of the full form empties field, picker and working copy and asks the owner to clear its
// source (and to close the popup only when told to); nothing is confirmed.
TEST(SearchFormStateTest, ClearOfTheFullFormEmptiesEverythingAndClearsTheSource) {
    for (bool closeOnClear : {false, true}) {
        SearchFormState form(searchFormSample(), {.showTags = true, .closeOnClear = closeOnClear});
        form.keywordText = "changed";
        SearchFormClearEffect effect = form.clear();
        EXPECT_TRUE(effect.clearSource);
        EXPECT_FALSE(effect.confirmed.has_value());
        EXPECT_EQ(effect.close, closeOnClear);
        EXPECT_EQ(form.keywordText, "");
        EXPECT_TRUE(form.tagPicker().selected().empty());
        EXPECT_EQ(form.working(), SearchModel{});
        // Confirm right after Clear hands over the empty filter, tags none.
        EXPECT_EQ(form.confirm(), SearchModel{});
    }
}

// The simple form: Confirm hands over the working copy with its "Show Deleted"; Clear turns only
// that switch off and confirms, keeping keyword, tags, plan and account; the source is not
// cleared and nothing closes by itself.
TEST(SearchFormStateTest, TheSimpleFormOnlyTouchesShowDeleted) {
    const SearchModel start = searchFormSample();
    SearchFormState form(start, {.simple = true, .closeOnClear = true});
    form.keywordText = "ignored in the simple form";
    form.setIncludeDeleted(false);
    form.setIncludeDeleted(true);
    EXPECT_EQ(form.confirm(), start);

    SearchFormClearEffect effect = form.clear();
    EXPECT_FALSE(effect.clearSource);
    EXPECT_FALSE(effect.close);
    ASSERT_TRUE(effect.confirmed.has_value());
    SearchModel expected = start;
    expected.includeDeleted = false;
    EXPECT_EQ(*effect.confirmed, expected);
}

// Switches flipped in the form change only the working copy of the form, field by field.
TEST(SearchFormStateTest, EachSwitchSetsItsOwnField) {
    SearchFormState form(SearchModel{}, {});
    form.setIncludeDeleted(true);
    EXPECT_TRUE(form.confirm().includeDeleted);
    EXPECT_FALSE(form.confirm().includeChildren);
    EXPECT_FALSE(form.confirm().showHidden);
    form.setIncludeChildren(true);
    form.setIncludeDeleted(false);
    EXPECT_TRUE(form.confirm().includeChildren);
    EXPECT_FALSE(form.confirm().includeDeleted);
    form.setShowHidden(true);
    EXPECT_TRUE(form.confirm().showHidden);
    EXPECT_EQ(form.keywordText, "");
    EXPECT_FALSE(form.confirm().keyword.has_value());
}
