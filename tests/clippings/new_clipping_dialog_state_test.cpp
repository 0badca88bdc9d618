// The "New Clipping" dialog's state on a real database file: filing by rules while typing, the
// user's own choice, the duplicate message, the stored figures, and Add while an insert runs.
#include <gtest/gtest.h>

#include "clipping_test_db.hpp"
#include "clippings/new_clipping_dialog_state.hpp"
#include "platform/event_loop.hpp"

using namespace ksv;

namespace {

struct NewClippingFixture {
    NewClippingFixture() {
        groceries = t.category("Groceries", {"milk"});
        errands = t.category("Errands", {"buy"});
        loose = t.category("Loose", {}, false);
    }
    void settle() { EventLoop::instance().runUntilIdle(); }
    test::ClippingTestDb t{"new-clipping"};
    Uuid groceries, errands, loose;
};

}  // namespace

// Catches rules applied after the user picked a category, rules applied on a category page,
// a content that matches nothing leaving the old choice, and the message not cleared by typing.
TEST(NewClippingDialogState, TypingFilesByRulesUntilTheUserPicks) {
    NewClippingFixture f;
    NewClippingDialogState state(*f.t.db, {});
    int changes = 0;
    state.setOnChange([&] { ++changes; });

    const struct {
        const char* typed;
        std::optional<Uuid> expected;
    } steps[] = {{"buy milk", f.groceries}, {"buy Milk", f.errands}, {"Milk", std::nullopt}, {"  ", std::nullopt},
                 {"buy", f.errands}};
    for (const auto& s : steps) {
        state.setContent(s.typed);
        f.settle();
        EXPECT_EQ(state.selectedCategory(), s.expected) << s.typed;
    }
    EXPECT_GT(changes, 0);

    state.pickCategory(f.groceries);
    state.setContent("buy now");
    f.settle();
    EXPECT_EQ(state.selectedCategory(), f.groceries);
    EXPECT_TRUE(state.userPickedCategory());

    NewClippingDialogState fixed(*f.t.db, {.categoryId = f.loose, .fixedCategory = true, .lockCategory = true});
    fixed.setContent("buy milk");
    f.settle();
    EXPECT_EQ(fixed.selectedCategory(), f.loose);
    fixed.pickCategory(f.errands);  // the drop-down is locked
    EXPECT_EQ(fixed.selectedCategory(), f.loose);
}

// Catches an untrimmed content, Number stored unbounded or as 0, the sync switch not stored,
// a duplicate added to the uncategorised clippings, a duplicate refused where dedup is off,
// and the duplicate message surviving the next keystroke.
TEST(NewClippingDialogState, AddStoresTrimmedWithinBoundsAndRefusesDuplicates) {
    NewClippingFixture f;
    int added = 0;
    {
        NewClippingDialogState state(*f.t.db, {}, [&] { ++added; });
        state.setContent("  hello world  ");
        state.setNumberText("123456");
        state.setEnableSync(false);
        EXPECT_TRUE(runUntilComplete(state.add()));
    }
    const auto stored = runUntilComplete(f.t.db->clippingDao().listByCategory(std::nullopt));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].content, "hello world");
    EXPECT_EQ(stored[0].number, 9999);
    EXPECT_FALSE(stored[0].sync.enableSync);
    EXPECT_EQ(added, 1);

    NewClippingDialogState again(*f.t.db, {}, [&] { ++added; });
    again.setContent("hello world");
    again.setNumberText("0");
    EXPECT_FALSE(runUntilComplete(again.add()));
    EXPECT_EQ(again.errorText(), "A clipping with the same content already exists.");
    again.setContent("hello world!");
    EXPECT_FALSE(again.errorText());
    EXPECT_EQ(added, 1);

    NewClippingDialogState loose(*f.t.db, {.categoryId = f.loose, .fixedCategory = true, .lockCategory = true});
    for (int i = 0; i < 2; ++i) {
        loose.setContent(i == 0 ? "same" : " same ");
        loose.setNumberText("");
        EXPECT_TRUE(runUntilComplete(loose.add()));
    }
    const auto both = runUntilComplete(f.t.db->clippingDao().listByCategory(f.loose));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].number, 1);
    EXPECT_GT(both[1].seq, both[0].seq);
}

// Catches Add offered for a blank content, and a second press while the first insert runs
// adding the clipping twice.
TEST(NewClippingDialogState, AddIsNotOfferedWhileItRuns) {
    NewClippingFixture f;
    NewClippingDialogState state(*f.t.db, {.categoryId = f.loose, .fixedCategory = true});
    state.setContent("  ");
    EXPECT_FALSE(state.canAdd());
    state.setContent("once");
    ASSERT_TRUE(state.canAdd());
    // A second press arrives while the first insert is under way (the dialog shows its busy
    // state at that moment).
    std::optional<bool> secondResult;
    bool offeredWhileAdding = true;
    state.setOnChange([&] {
        if (!state.adding() || secondResult) return;
        offeredWhileAdding = state.canAdd();
        Job second = start(state.add(), [&](Result<bool> r) { secondResult = r.value(); });
        second.detach();
    });
    EXPECT_TRUE(runUntilComplete(state.add()));
    ASSERT_TRUE(test::spinUntil([&] { return secondResult.has_value(); }));
    EXPECT_FALSE(offeredWhileAdding);
    EXPECT_FALSE(*secondResult);
    EXPECT_FALSE(state.adding());
    EXPECT_EQ(f.t.contents(f.loose), std::vector<std::string>{"once"});
}
