// The edit forms of a clipping and of a clipping category: what each field stores, the checks
// before saving, the record a save writes, and the category's save and add.
#include <gtest/gtest.h>

#include "clipping_test_db.hpp"
#include "clippings/clipping_catg_edit_controller.hpp"
#include "clippings/clipping_edit_controller.hpp"
#include "platform/text_reading.hpp"

using namespace ksv;

namespace {

Clipping fetchedClipping(const std::string& content, std::optional<std::string> url) {
    Clipping c = Clipping::create(std::nullopt, content, true);
    c.uuid = Uuid::generate();
    c.processedStatus = ClippingTitleStatus::processed;
    c.info = ClippingTitleInfo{url, url ? std::optional<std::string>("A page") : std::nullopt};
    return c;
}

}  // namespace

// Catches the saved content left untrimmed, a link compared with its closing punctuation, a
// title state kept after the link changed, and one reset although the link stayed.
TEST(ClippingEditController, PreparedForSaveResetsTheTitleOnlyWhenTheLinkChanged) {
    const struct {
        const char* stored;
        std::optional<std::string> url;
        const char* typed;
        bool keepsTitle;
    } cases[] = {
        {"see https://a.example/x", "https://a.example/x", "  see (https://a.example/x).  ", true},
        {"see https://a.example/x", "https://a.example/x", "see https://b.example/", false},
        {"see https://a.example/x", "https://a.example/x", "no link now", false},
        {"plain", std::nullopt, " plain words ", true},
        {"plain", std::nullopt, "now http://c.example", false},
    };
    for (const auto& c : cases) {
        ClippingEditController controller(fetchedClipping(c.stored, c.url));
        controller.setContent(c.typed);
        const Clipping prepared = controller.preparedForSave();
        EXPECT_EQ(prepared.content, std::string(trimmed(c.typed))) << c.typed;
        if (c.keepsTitle) {
            EXPECT_EQ(prepared.processedStatus, ClippingTitleStatus::processed) << c.typed;
            EXPECT_EQ(prepared.info, controller.initial().info) << c.typed;
        } else {
            EXPECT_EQ(prepared.processedStatus, ClippingTitleStatus::unprocessed) << c.typed;
            EXPECT_EQ(prepared.info, ClippingTitleInfo{}) << c.typed;
        }
    }
}

// Catches a blank content passing the check, fields that store out-of-bound figures, a copy
// offered, and the open-link button shown for text without a link.
TEST(ClippingEditController, FieldsAndCheck) {
    ClippingEditController controller(fetchedClipping("x", std::nullopt));
    EXPECT_TRUE(controller.errors().empty());
    EXPECT_FALSE(controller.link());
    controller.setContent(" \n\t");
    EXPECT_EQ(controller.errors(), std::vector<std::string>{"Clipping content cannot be empty"});
    controller.setContent("read https://a.example/doc, later");
    EXPECT_EQ(controller.link(), "https://a.example/doc");
    controller.setNumberText("");
    controller.setUsedText("");
    EXPECT_EQ(controller.current().number, 1);
    EXPECT_EQ(controller.current().used, 0);
    controller.setNumberText("2");
    controller.setUsedText("50000");
    EXPECT_EQ(controller.current().number, 2);
    EXPECT_EQ(controller.current().used, 9999);  // more used than units is allowed, within the bound
    const Uuid other = Uuid::generate();
    controller.setCategory(other);
    EXPECT_EQ(controller.current().categoryId, other);
    EXPECT_FALSE(controller.canCopy());
    EXPECT_EQ(controller.entityKind(), DraftType::clipping);
}

// Catches an untrimmed name, blank rule lines kept, a rules text that drops repeats, an
// unreadable seq stored as anything but 0, and a blank name passing the check.
TEST(ClippingCatgEditController, FieldsAndCheck) {
    ClippingCatg stored = ClippingCatg::create({.name = "Shop"});
    stored.uuid = Uuid::generate();
    stored.rules = {"milk", "eggs"};
    ClippingCatgEditController controller(stored);
    EXPECT_EQ(clippingRulesText(controller.current().rules), "milk\neggs");
    EXPECT_FALSE(controller.isNew());

    controller.setRulesText("a\n\n  b  \r\na\n");
    EXPECT_EQ(controller.current().rules, (std::vector<std::string>{"a", "b", "a"}));
    controller.setRulesText("");
    EXPECT_TRUE(controller.current().rules.empty());

    for (const auto& [text, seq] : std::vector<std::pair<std::string, std::int64_t>>{{"12", 12}, {"12x", 0}, {"", 0}, {" 7 ", 7}}) {
        controller.setSeqText(text);
        EXPECT_EQ(controller.current().seq, seq) << text;
    }

    controller.setName("  Home  ");
    EXPECT_EQ(controller.current().name, "Home");
    EXPECT_TRUE(controller.errors().empty());
    controller.setName("   ");
    EXPECT_EQ(controller.errors(), std::vector<std::string>{"Category name cannot be empty"});
    EXPECT_FALSE(controller.canCopy());
    EXPECT_EQ(controller.entityKind(), DraftType::category);
}

// Catches new categories placed among the trashed ones' keys, a blank name stored, the add
// sheet's switches not reaching the row, and an edit saved as a new category.
TEST(ClippingCatgEditController, SaveAndAdd) {
    test::ClippingTestDb t("catg-save");
    const Uuid first = t.category("First");
    const Uuid gone = t.category("Gone");
    runUntilComplete(t.db->clippingCategoryDao().deleteCategory(gone));

    EXPECT_FALSE(runUntilComplete(addClippingCategory(*t.db, "   ", true, true, true)));
    const auto added = runUntilComplete(addClippingCategory(*t.db, "  Books ", false, false, false));
    ASSERT_TRUE(added);
    const ClippingCatg books = runUntilComplete(t.db->clippingCategoryDao().getByUuid(*added)).value();
    EXPECT_EQ(books.name, "Books");
    EXPECT_EQ(books.seq, 2);
    EXPECT_FALSE(books.dedup);
    EXPECT_FALSE(books.shouldProcess);
    EXPECT_FALSE(books.sync.enableSync);
    EXPECT_TRUE(books.rules.empty());

    ClippingCatgEditController edit(runUntilComplete(t.db->clippingCategoryDao().getByUuid(first)).value());
    edit.setName("Renamed");
    edit.setRulesText("tea");
    EXPECT_EQ(runUntilComplete(saveClippingCatg(*t.db, edit)), first);
    const auto all = runUntilComplete(t.db->clippingCategoryDao().getAll());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Renamed");
    EXPECT_EQ(all[0].rules, std::vector<std::string>{"tea"});
}
