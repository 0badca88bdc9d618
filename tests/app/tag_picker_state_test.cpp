// The tag editors' rules: what a typed or picked tag becomes, the picker's set and the tag
// picker dialog's search.
#include <gtest/gtest.h>

#include "app/widgets/tag_picker_dialog.hpp"
#include "app/widgets/tag_picker_state.hpp"

using namespace ksv;

// Surrounding white space goes (also the no-break and ideographic spaces input methods type);
// inner spaces stay; a blank text is no tag at all.
TEST(TagPickerStateTest, ATagIsTheTrimmedTextAndBlankIsNone) {
    struct Case {
        const char* typed;
        std::optional<std::string> tag;
    };
    const Case cases[] = {
        {"  work ", "work"},       {"deep work", "deep work"}, {"\t\n", std::nullopt},
        {"", std::nullopt},        {"\u3000家务\u00a0", "家务"}, {"\u3000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tagFromText(c.typed), c.tag) << "[" << c.typed << "]";
}

// Submitting adds the trimmed tag at the end; an existing tag keeps its place and the field is
// still emptied; a blank submit changes nothing and leaves the field as it is.
TEST(TagPickerStateTest, SubmitAddsOnceAndKeepsTheOrder) {
    TagPickerState picker({"b", "a", "b"});
    EXPECT_EQ(picker.selected().items(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(picker.add(" c "));
    EXPECT_TRUE(picker.add("b"));
    EXPECT_TRUE(picker.add("  a"));
    EXPECT_FALSE(picker.add("   "));
    EXPECT_FALSE(picker.add(""));
    EXPECT_EQ(picker.selected().items(), (std::vector<std::string>{"b", "a", "c"}));

    // The owner's copy does not follow later changes.
    OrderedSet<std::string> copy = picker.selectedTags();
    picker.remove("a");
    EXPECT_EQ(copy.items(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(picker.selected().items(), (std::vector<std::string>{"b", "c"}));
    picker.clear();
    EXPECT_TRUE(picker.selected().empty());
    EXPECT_TRUE(TagPickerState().selected().empty());
}

// The picker dialog's search keeps the tags containing the typed text in any case, in order. It is
// the select dialog's lower-casing, not a full case folding: "ß" stays one letter.
TEST(TagPickerStateTest, TagSearchIgnoresCaseAndKeepsOrder) {
    const std::vector<std::string> tags{"homework", "Reading", "work", "Straße", "ÉTÉ"};
    struct Case {
        const char* typed;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"WOR", {"homework", "work"}}, {"", tags},          {"read", {"Reading"}},
        {"été", {"ÉTÉ"}},              {"STRAßE", {"Straße"}}, {"xyz", {}}, {"STRASSE", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tagsMatching(tags, c.typed), c.kept) << c.typed;
}
