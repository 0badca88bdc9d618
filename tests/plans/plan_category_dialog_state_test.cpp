// The category editor's form and writes: the sequence field's reading, the enabled switch and
// its notice, loading by uuid (a uuid not stored opens a new category), Save as insert or
// update (a stored category's sync switch kept), and Delete taking the live plans along and
// leaving the plans page without a category.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_category_dialog_state.hpp"
#include "plans/plan_providers.hpp"
#include "platform/provider.hpp"
#include "platform/run.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"

using namespace ksv;

TEST(PlanCategoryDialogStateTest, FormFields) {
    struct SeqCase {
        const char* text;
        std::int64_t seq;
    };
    for (const SeqCase& c : {SeqCase{"12", 12}, SeqCase{"", 0}, SeqCase{"x", 0}, SeqCase{"3x", 0}, SeqCase{"-4", -4},
                             SeqCase{"99999999999999999999", 0}}) {
        SCOPED_TRACE(c.text);
        PlanCatgEditController form(PlanCatg{});
        form.setSeqText("7");
        form.setSeqText(c.text);
        EXPECT_EQ(form.current().seq, c.seq);
    }

    PlanCatgEditController form(PlanCatg{});
    form.toggleEnabled();
    EXPECT_TRUE(form.current().closed);
    EXPECT_EQ(planCategoryEnabledTitle(true), "Disabled");
    EXPECT_EQ(planCategoryEnabledSubtitle(true), "All plans in this category will not participate in task generation");
    EXPECT_EQ(planCategoryEnabledSubtitle(false), "");
    form.toggleEnabled();
    EXPECT_FALSE(form.isDirty()) << "switched twice is as loaded";

    form.setName("  ");
    EXPECT_FALSE(form.errors().empty());
    form.setName(" Home ");
    EXPECT_EQ(form.current().name, " Home ") << "kept as typed";
    EXPECT_TRUE(form.errors().empty());
    EXPECT_FALSE(form.canCopy());
}

TEST(PlanCategoryDialogStateTest, LoadSaveDelete) {
    auto db = AppDatabase::forPath(test::freshDir("plan-category-dialog") / "k.db");
    ProviderContainer c({databaseProvider.overrideWithValue(db.get())});

    // A uuid not stored opens an empty new category, which Save inserts.
    PlanCatgEditController added(runUntilComplete(loadPlanCategory(*db, test::uuidOf(77))));
    EXPECT_EQ(added.current().name, "");
    added.setName("Home");
    added.setEnableSync(false);
    const Uuid home = runUntilComplete(savePlanCategory(*db, added));
    EXPECT_NE(home, test::uuidOf(77));
    PlanCatg stored = *runUntilComplete(db->planCategoryDao().getByUuid(home));
    EXPECT_EQ(stored.name, "Home");
    EXPECT_FALSE(stored.sync.enableSync);

    // A stored one is updated; its sync switch is not the editor's to change.
    PlanCatgEditController edited(runUntilComplete(loadPlanCategory(*db, home)));
    edited.setDesc("the house");
    edited.setSeqText("12");
    edited.toggleEnabled();
    edited.setEnableSync(true);
    EXPECT_EQ(runUntilComplete(savePlanCategory(*db, edited)), home);
    stored = *runUntilComplete(db->planCategoryDao().getByUuid(home));
    EXPECT_EQ(stored.desc, "the house");
    EXPECT_EQ(stored.seq, 12);
    EXPECT_TRUE(stored.closed);
    EXPECT_FALSE(stored.sync.enableSync);
    EXPECT_EQ(runUntilComplete(db->planCategoryDao().getCategories()).size(), 1u);

    // Delete: the live plans go with it, one in the trash keeps its time stamp.
    PlanModel m;
    m.desc = "Water plants";
    m.trigger = {DateRP{.every = TextList{"day"}}};
    const Uuid live = runUntilComplete(db->planDao().insert(createPlan(m, {.category = home})));
    const Uuid trashed = runUntilComplete(db->planDao().insert(createPlan(m, {.seq = 1, .category = home})));
    runUntilComplete(db->planDao().softDeleteWithSubPlans(trashed));
    const auto trashedAt = runUntilComplete(db->planDao().getByUuid(trashed))->updatedAt;
    c.notifier(selectedCatgProvider).select(stored);
    runUntilComplete(deletePlanCategory(*db, c, home));
    EXPECT_TRUE(runUntilComplete(db->planDao().getByUuid(live))->deleted);
    EXPECT_EQ(runUntilComplete(db->planDao().getByUuid(trashed))->updatedAt, trashedAt);
    EXPECT_TRUE(runUntilComplete(db->planCategoryDao().getByUuid(home))->deleted);
    EXPECT_FALSE(c.read(selectedCatgProvider));
}
