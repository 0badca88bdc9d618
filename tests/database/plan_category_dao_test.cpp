// Plan categories in a real database file: the list and its plans live, the conflict kept on an
// edit as the stored row says, variables that did not read kept as stored, soft deletion with
// the live plans, and deletion for ever that sets the plans' category to none.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "db_fixture.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

class PlanCategoryDaoTest : public ::testing::Test {
protected:
    Uuid addCategory(const std::string& name, std::int64_t seq) {
        PlanCatg c;
        c.name = name;
        c.seq = seq;
        return runUntilComplete(dao().insertCategory(c));
    }
    Uuid addPlan(const std::string& desc, std::int64_t seq, std::optional<Uuid> category,
                 std::optional<Uuid> parent = std::nullopt) {
        Plan p;
        p.model.desc = desc;
        p.seq = seq;
        p.category = category;
        p.link.parentId = parent;
        return runUntilComplete(db->planDao().insert(p));
    }
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }
    std::vector<std::string> cli(const std::string& sql) { return test::sqliteCliLines(path, sql); }
    static std::vector<std::string> planDescs(const std::vector<Plan>& plans) {
        std::vector<std::string> out;
        for (const Plan& p : plans) out.push_back(p.model.desc.get<std::string>());
        return out;
    }
    PlanCatg get(const Uuid& u) { return *runUntilComplete(dao().getByUuid(u)); }
    PlanCategoryDao& dao() { return db->planCategoryDao(); }

    std::filesystem::path path = test::newDatabasePath("plan_categories");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// A category list or a category's plan list that does not follow writes, shows deleted rows,
// or lists plans of other categories.
TEST_F(PlanCategoryDaoTest, CategoriesAndTheirPlansAreListedLive) {
    const Uuid work = addCategory("work", 20);
    const Uuid home = addCategory("home", 10);
    std::vector<std::string> names;
    auto categories = dao().watchCategories();
    auto catSub = categories.listen([&](const std::vector<PlanCatg>& l) {
        names.clear();
        for (const auto& c : l) names.push_back(c.name);
    });
    std::vector<std::vector<std::string>> seen;
    auto plans = dao().watchPlansOfCategory(work, true, SearchModel{});
    auto planSub = plans.listen([&](const std::vector<Plan>& l) { seen.push_back(planDescs(l)); });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(names, (std::vector<std::string>{"home", "work"}));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().empty());

    const Uuid b = addPlan("b", 2, work);
    addPlan("a", 1, work);
    addPlan("elsewhere", 0, home);
    addPlan("without", 0, std::nullopt);
    addPlan("sub of b", 3, work, b);
    EventLoop::instance().runUntilIdle();
    // Sub-plans hang under their parent.
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(planDescs(runUntilComplete(dao().getPlansOfCategory(work))),
              (std::vector<std::string>{"a", "b", "sub of b"}));
    EXPECT_EQ(planDescs(runUntilComplete(dao().getPlansOfCategory(std::nullopt))), (std::vector<std::string>{"without"}));

    runUntilComplete(db->planDao().softDeleteWithSubPlans(b));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"a"}));
    SearchModel withDeleted;
    withDeleted.includeDeleted = true;
    std::vector<Plan> all;
    auto everything = dao().watchPlansOfCategory(work, false, withDeleted);
    auto allSub = everything.listen([&](const std::vector<Plan>& l) { all = l; });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(planDescs(runUntilComplete(dao().getPlansOfCategory(work, true))).size(), 3u);

    runUntilComplete(dao().softDeleteWithPlans(home));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(names, (std::vector<std::string>{"work"}));
    EXPECT_EQ(runUntilComplete(dao().getCategories()).size(), 1u);
    EXPECT_TRUE(get(home).deleted);
}

// An edit that clears a conflict sync found after the record was read, marks a settled row as
// still in conflict, or replaces variables that did not read by an empty object.
TEST_F(PlanCategoryDaoTest, EditsKeepAStoredConflictAndUnreadVariables) {
    const Uuid u = addCategory("c", 1);
    PlanCatg read = get(u);
    EXPECT_EQ(read.variables, (std::map<std::string, std::string>{}));
    exec("UPDATE plan_categories SET sync_status = 'conflict', updated_at = 1");
    read.name = "renamed";
    runUntilComplete(dao().updateCategory(read));
    EXPECT_EQ(cli("SELECT name || '|' || sync_status || '|' || (updated_at > 1) FROM plan_categories"),
              (std::vector<std::string>{"renamed|conflict|1"}));
    EXPECT_EQ(runUntilComplete(dao().getConflictCategories()).size(), 1u);

    exec("UPDATE plan_categories SET sync_status = 'applied'");
    PlanCatg stale = get(u);
    stale.sync.syncStatus = SyncStatus::conflict;
    runUntilComplete(dao().updateCategory(stale));
    EXPECT_EQ(get(u).sync.syncStatus, SyncStatus::pending);

    exec("UPDATE plan_categories SET variables_json = '{\"a\": 1, broken'");
    PlanCatg lossy = get(u);
    EXPECT_TRUE(lossy.variables.empty());
    lossy.desc = "changed desc";
    runUntilComplete(dao().updateCategory(lossy));
    EXPECT_EQ(cli("SELECT variables_json || '|' || desc FROM plan_categories"),
              (std::vector<std::string>{"{\"a\": 1, broken|changed desc"}));
    lossy.variables = {{"a", "2"}};
    runUntilComplete(dao().updateCategory(lossy));
    EXPECT_EQ(cli("SELECT variables_json FROM plan_categories"), (std::vector<std::string>{"{\"a\":\"2\"}"}));
    exec("UPDATE plan_categories SET variables_json = '{\"n\":null,\"c\":3}'");
    EXPECT_EQ(get(u).variables, (std::map<std::string, std::string>{{"n", ""}, {"c", "3"}}));
}

// Soft deletion that touches plans already in the trash or misses live ones; deletion for ever
// that leaves plans pointing at a category that no longer exists.
TEST_F(PlanCategoryDaoTest, DeletionReachesThePlansOfTheCategory) {
    const Uuid c = addCategory("c", 1);
    const Uuid live = addPlan("live", 1, c);
    const Uuid trashed = addPlan("trashed", 2, c);
    exec("UPDATE plan_infos SET deleted = 1, updated_at = 7, sync_status = 'applied' WHERE uuid = ?",
         {uuidValue(trashed)});
    runUntilComplete(dao().softDeleteWithPlans(c));
    EXPECT_EQ(cli("SELECT json_extract(json, '$.desc') || '|' || deleted || '|' || updated_at || '|' || sync_status "
                  "FROM plan_infos WHERE updated_at = 7 OR sync_status = 'pending' ORDER BY seq"),
              (std::vector<std::string>{"live|1|" + cli("SELECT updated_at FROM plan_infos WHERE seq = 1")[0] +
                                            "|pending",
                                        "trashed|1|7|applied"}));

    const Uuid other = addCategory("other", 2);
    const Uuid kept = addPlan("kept", 3, other);
    runUntilComplete(dao().deleteForever(c));
    EXPECT_FALSE(runUntilComplete(dao().getByUuid(c)).has_value());
    EXPECT_EQ(cli("SELECT count(*) FROM plan_infos WHERE category IS NULL AND sync_status = 'pending'"),
              (std::vector<std::string>{"2"}));
    EXPECT_EQ(runUntilComplete(db->planDao().getByUuid(kept))->category, other);
    EXPECT_FALSE(runUntilComplete(db->planDao().getByUuid(live))->category.has_value());
}
