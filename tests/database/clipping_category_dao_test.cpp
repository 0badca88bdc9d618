// Clipping categories in a real database file: the category list with its live counts, the key
// of a saved category, and deleting a category with its clippings moving to uncategorised.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// Each test gets its own database file, fills it through the category and clipping data-access
// objects, and compares what later reads return. The helpers run every save to completion, so a
// write has finished before the next step starts. The watched list is different: its values arrive
// through a listener, so that test spins until the expected state shows up. The remaining checks
// cover merging counts into a list, the keys given to saved categories, and what deleting a
// category does to its clippings.
class ClippingCategoryDaoTest : public ::testing::Test {
protected:
    Uuid category(const std::string& name) {
        return runUntilComplete(dao().saveCategory(ClippingCatg::create({.name = name})));
    }
    Uuid clip(const std::optional<Uuid>& cat, const std::string& text) {
        return runUntilComplete(db->clippingDao().addClipping(Clipping::create(cat, text, true)));
    }
    ClippingCategoryDao& dao() { return db->clippingCategoryDao(); }

    // Must stay declared before db, whose initialiser reads it: members are initialised in
    // declaration order.
    std::filesystem::path path = test::newDatabasePath("clipping_categories");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

// Reduces the list to name and count pairs. An entry without a uuid gets a fixed label, so it
// can't be mistaken for a saved category.
std::vector<std::pair<std::string, std::int64_t>> clippingCategoryShown(const std::vector<ClippingCatg>& list) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& c : list) out.emplace_back(c.uuid ? c.name : "(uncategorised)", c.itemCount);
    return out;
}

}  // namespace

// Counts taken from the wrong category, trashed clippings counted, the uncategorised entry
// shown without clippings, or a list that does not follow later writes.
TEST_F(ClippingCategoryDaoTest, CategoryListCountsLiveClippingsAndFollowsChanges) {
    const Uuid a = category("A");
    category("B");
    for (const char* t : {"a1", "a2", "a3"}) clip(a, t);
    // A now has four rows, one of them trashed, so the list must show 3.
    const Uuid trashed = clip(a, "a4");
    runUntilComplete(db->clippingDao().softDelete(trashed));

    std::vector<std::vector<std::pair<std::string, std::int64_t>>> seen;
    Stream<std::vector<ClippingCatg>> list = dao().watchCategoriesWithCounts();
    Subscription sub = list.listen([&](const std::vector<ClippingCatg>& l) { seen.push_back(clippingCategoryShown(l)); });
    // Waiting for the first delivery also makes the later seen.back() calls valid, since back() on
    // an empty vector is undefined.
    ASSERT_TRUE(test::spinUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.back(), (std::vector<std::pair<std::string, std::int64_t>>{{"A", 3}, {"B", 0}}));

    clip(std::nullopt, "loose 1");
    clip(std::nullopt, "loose 2");
    // The third entry is the uncategorised one, which appears only once loose clippings exist and
    // comes before A and B.
    ASSERT_TRUE(test::spinUntil([&] { return seen.back().size() == 3; }));
    EXPECT_EQ(seen.back(), (std::vector<std::pair<std::string, std::int64_t>>{{"(uncategorised)", 2}, {"A", 3}, {"B", 0}}));

    runUntilComplete(db->clippingDao().restore(trashed));
    // Index 1 is A, because the uncategorised entry holds index 0; three live clippings plus the
    // restored one make 4.
    ASSERT_TRUE(test::spinUntil([&] { return seen.back()[1].second == 4; }));

    // The raw counts have no entry for the empty B; its 0 in the watched list comes from merging.
    const ClippingCounts counts = runUntilComplete(db->run([this](Tx& tx) { return dao().itemCounts(tx); }));
    EXPECT_EQ(counts, (ClippingCounts{{std::nullopt, 2}, {a, 4}}));
}

// The merged list losing the order of the categories or inventing counts.
TEST_F(ClippingCategoryDaoTest, MergingCountsKeepsTheCategoryOrder) {
    ClippingCatg x = ClippingCatg::create({.name = "x"});
    x.uuid = Uuid::generate();
    ClippingCatg y = ClippingCatg::create({.name = "y"});
    y.uuid = Uuid::generate();
    // y has no count and gets 0, x gets 5, and the 9 belongs to a uuid not in the list, so it is
    // dropped.
    const auto merged = mergeCategoryCounts({y, x}, {{x.uuid, 5}, {Uuid::generate(), 9}});
    EXPECT_EQ(clippingCategoryShown(merged), (std::vector<std::pair<std::string, std::int64_t>>{{"y", 0}, {"x", 5}}));
    // Even with no categories at all, a count under nullopt yields an entry of its own.
    const auto loose = mergeCategoryCounts({}, {{std::nullopt, 1}});
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0], ClippingCatg::create({.itemCount = 1}));
}

// A new category keyed after a trashed one, or an update that changes the sync switch.
TEST_F(ClippingCategoryDaoTest, SavedCategoriesFollowTheHighestLiveKey) {
    EXPECT_EQ(runUntilComplete(dao().getByUuid(category("first")))->seq, 1);
    const Uuid second = category("second");
    ClippingCatg moved = *runUntilComplete(dao().getByUuid(second));
    moved.seq = 3;
    runUntilComplete(dao().saveCategory(moved));
    ClippingCatg late = ClippingCatg::create({.name = "trashed"});
    // The live keys are 1 and 3, so "third" must get 4; counting this trashed 9 would give 10.
    late.seq = 9;
    late.deleted = true;
    runUntilComplete(dao().insertCategory(late));
    EXPECT_EQ(runUntilComplete(dao().getByUuid(category("third")))->seq, 4);

    ClippingCatg edited = *runUntilComplete(dao().getByUuid(second));
    edited.name = "renamed";
    edited.rules = {"news", "blog"};
    edited.sync.enableSync = false;
    runUntilComplete(dao().updateCategory(edited));
    const ClippingCatg read = *runUntilComplete(dao().getByUuid(second));
    EXPECT_EQ(read.name, "renamed");
    EXPECT_EQ(read.rules, (std::vector<std::string>{"news", "blog"}));
    // The update stored the name and rules but ignored the false set on the switch.
    EXPECT_TRUE(read.sync.enableSync);
    // A category that was never saved has no uuid to update by, so the call throws.
    EXPECT_THROW(runUntilComplete(dao().updateCategory(ClippingCatg::create())), ArgumentError);

    std::vector<std::string> names;
    for (const auto& c : runUntilComplete(dao().getAll())) names.push_back(c.name);
    // Key order 1, 3, 4, with the trashed category left out.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "renamed", "third"}));
}

// Trashed clippings left pointing at a deleted category, or the category row removed.
TEST_F(ClippingCategoryDaoTest, DeletingACategoryMovesAllItsClippingsToUncategorised) {
    const Uuid a = category("A");
    clip(a, "live");
    const Uuid trashed = clip(a, "trashed");
    // Trashed before its category goes, so the move has to reach trashed rows too.
    runUntilComplete(db->clippingDao().softDelete(trashed));
    runUntilComplete(dao().deleteCategory(a));
    // Passing true includes trashed rows; without it only "live" would be listed.
    EXPECT_EQ(runUntilComplete(db->clippingDao().listByCategory(std::nullopt, true)).size(), 2u);
    // The row survives marked as deleted: a lookup by uuid still finds it, while getAll skips it.
    EXPECT_TRUE(runUntilComplete(dao().getByUuid(a))->deleted);
    EXPECT_TRUE(runUntilComplete(dao().getAll()).empty());
}
