// Filing new clippings by rule words, the duplicate rule, the line import and the export text,
// on a real database file.
#include <gtest/gtest.h>

#include <algorithm>

#include "clipping_test_db.hpp"
#include "clippings/clipping_filing.hpp"
#include "platform/errors.hpp"

using namespace ksv;

namespace {

std::optional<std::string> filedInto(test::ClippingTestDb& t, const std::string& content) {
    const std::optional<ClippingCatg> found = runUntilComplete(findCategoryByRules(*t.db, content));
    if (!found) return std::nullopt;
    return found->name;
}

}  // namespace

// Catches a match against a later category winning over an earlier one, case folding, an empty
// rule word matching everything, and a category in the trash still filing clippings.
TEST(ClippingFiling, RuleWordsFileIntoTheFirstMatchingLiveCategory) {
    test::ClippingTestDb t("filing-rules");
    t.category("Groceries", {"milk"});
    t.category("Errands", {"", "buy"});
    const Uuid trashed = t.category("Old", {"bread"});
    runUntilComplete(t.db->clippingCategoryDao().deleteCategory(trashed));

    const struct {
        const char* content;
        std::optional<std::string> expected;
    } cases[] = {
        {"buy milk", "Groceries"}, {"buy Milk", "Errands"}, {"Milk", std::nullopt},
        {"bread", std::nullopt},   {"", std::nullopt},      {"please buy it", "Errands"},
    };
    for (const auto& c : cases) EXPECT_EQ(filedInto(t, c.content), c.expected) << c.content;
}

// Catches the uncategorised clippings or an unknown category losing their duplicate check, and
// a category's switch being ignored (also while it lies in the trash).
TEST(ClippingFiling, DedupFollowsTheCategorySwitch) {
    test::ClippingTestDb t("filing-dedup");
    const Uuid on = t.category("On");
    const Uuid off = t.category("Off", {}, false);
    const Uuid trashedOff = t.category("Trashed", {}, false);
    runUntilComplete(t.db->clippingCategoryDao().deleteCategory(trashedOff));

    const struct {
        std::optional<Uuid> category;
        bool expected;
    } cases[] = {{std::nullopt, true}, {on, true}, {off, false}, {trashedOff, false}, {Uuid::generate(), true}};
    for (const auto& c : cases)
        EXPECT_EQ(runUntilComplete(isClippingDedupOn(*t.db, c.category)), c.expected)
            << (c.category ? c.category->toString() : "none");
}

// Catches lines kept untrimmed, blank lines imported, repeats of one batch or of existing
// clippings let through with dedup on, repeats dropped with it off, and the order of the lines lost.
TEST(ClippingFiling, BatchImportFiltersRepeatsByTheDuplicateRule) {
    test::ClippingTestDb t("filing-import");
    const Uuid on = t.category("On");
    const Uuid off = t.category("Off", {}, false);
    t.clipping(on, "b");
    t.clipping(off, "b");
    const std::string batch = "a\n\n  a \r\nb\na";

    EXPECT_EQ(runUntilComplete(importClippingsFromText(*t.db, batch, on, true)), 1);
    EXPECT_EQ(t.contents(on), (std::vector<std::string>{"b", "a"}));

    EXPECT_EQ(runUntilComplete(importClippingsFromText(*t.db, batch, off, false)), 4);
    EXPECT_EQ(t.contents(off), (std::vector<std::string>{"b", "a", "a", "b", "a"}));
    for (const Clipping& c : runUntilComplete(t.db->clippingDao().listByCategory(off)))
        if (c.content == "a") {
            EXPECT_FALSE(c.sync.enableSync);
        }

    // Nothing new: nothing written.
    EXPECT_EQ(runUntilComplete(importClippingsFromText(*t.db, " \n\r\n\t", std::nullopt, true)), 0);
    EXPECT_EQ(runUntilComplete(importClippingsFromText(*t.db, "a\nb", on, true)), 0);
    EXPECT_TRUE(t.contents(std::nullopt).empty());
    EXPECT_EQ(t.contents(on).size(), 2u);
}

// Catches a text over the bounds stored in part (or whole), a text at the bound refused, and a
// long import in steps letting a line repeated across two steps in twice or losing the order.
TEST(ClippingFiling, BatchImportIsBoundedAndStoredInSteps) {
    test::ClippingTestDb t("filing-bounds");
    const Uuid on = t.category("On");
    std::string lines;
    for (std::size_t i = 0; i < kClippingImportMaxLines; ++i) lines += "line " + std::to_string(i) + "\n";
    EXPECT_FALSE(clippingImportRefusal(lines).has_value());
    lines += "one more";
    EXPECT_TRUE(clippingImportRefusal(lines).has_value());
    EXPECT_THROW(runUntilComplete(importClippingsFromText(*t.db, lines, on, true)), ArgumentError);
    EXPECT_TRUE(clippingImportRefusal(std::string(kClippingImportMaxBytes + 1, 'x')).has_value());
    EXPECT_TRUE(t.contents(on).empty());

    std::string steps;
    const std::size_t count = kClippingImportStep * 2 + 10;
    for (std::size_t i = 0; i < count; ++i) steps += "step " + std::to_string(i) + "\n";
    steps += "step 1\n";  // a repeat of the first step's line, in the last step
    EXPECT_FALSE(clippingImportRefusal(steps).has_value());
    EXPECT_EQ(runUntilComplete(importClippingsFromText(*t.db, steps, on, true)), static_cast<std::int64_t>(count));
    const std::vector<std::string> stored = t.contents(on);
    ASSERT_EQ(stored.size(), count);
    EXPECT_EQ(stored.front(), "step 0");
    EXPECT_EQ(stored.back(), "step " + std::to_string(count - 1));
}

// Catches a filter that compares without case, drops repeats with dedup off, or forgets the
// lines already taken.
TEST(ClippingFiling, FilterKeepsFirstOfEachContent) {
    test::ClippingTestDb t("filing-filter");
    t.clipping(std::nullopt, "x");
    const auto kept = runUntilComplete(
        filterNewClippingContents(*t.db, {"x", "X", "y", "y", "x", "z"}, std::nullopt));
    EXPECT_EQ(kept, (std::vector<std::string>{"X", "y", "z"}));
}

// Catches used units exported again, a single unused clipping given a "1/1", a used single one
// exported, and a huge figure from another device looping for ever.
TEST(ClippingFiling, ExportListsTheUnitsNotUsedYet) {
    auto clip = [](const char* content, std::int64_t number, std::int64_t used) {
        Clipping c = Clipping::create(std::nullopt, content, true, number);
        c.used = used;
        return c;
    };
    EXPECT_EQ(clippingsExportText({clip("Read", 1, 0), clip("Run", 3, 1), clip("Swim", 1, 1), clip("Walk", 2, 0),
                                   clip("Done", 3, 3)}),
              "Read\nRun 2/3\nRun 3/3\nWalk 1/2\nWalk 2/2");
    EXPECT_EQ(clippingsExportText({}), "");
    EXPECT_EQ(clippingsExportText({clip("Zero", 0, 0)}), "Zero");

    const std::string huge = clippingsExportText({clip("Big", INT64_MAX, 0)});
    EXPECT_EQ(std::count(huge.begin(), huge.end(), '\n'), kClippingMaxCount - 1);
    EXPECT_TRUE(huge.starts_with("Big 1/" + std::to_string(INT64_MAX)));
}

// Catches the export reading trashed clippings or another category's.
TEST(ClippingFiling, ExportReadsTheCategorysLiveClippings) {
    test::ClippingTestDb t("filing-export");
    const Uuid a = t.category("A");
    t.clipping(a, "one", 2, 1);
    const Uuid gone = t.clipping(a, "gone");
    runUntilComplete(t.db->clippingDao().softDelete(gone));
    t.clipping(std::nullopt, "loose");
    EXPECT_EQ(runUntilComplete(exportClippingsText(*t.db, a)), "one 2/2");
    EXPECT_EQ(runUntilComplete(exportClippingsText(*t.db, std::nullopt)), "loose");
}

// Catches figures outside the dialogs' bounds stored, unreadable text taken as 0 for Number, and
// a figure too long to read falling back to the smallest value.
TEST(ClippingFiling, NumberAndUsedStayWithinTheirBounds) {
    const struct {
        const char* text;
        std::int64_t number;
        std::int64_t used;
    } cases[] = {
        {"", 1, 0},        {"0", 1, 0},        {"3", 3, 3},       {" 12 ", 12, 12}, {"9999", 9999, 9999},
        {"10000", 9999, 9999}, {"99999999999999999999999", 9999, 9999}, {"-4", 1, 0}, {"x", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clippingNumberFromText(c.text), c.number) << c.text;
        EXPECT_EQ(clippingUsedFromText(c.text), c.used) << c.text;
    }
}
