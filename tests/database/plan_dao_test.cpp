// Plans in a real database file: the limit of 100 plans on single and bulk inserts and on
// restoring, the keys of new plans, the reads by category with sub-plan counts, soft and hard
// deletion across sub-plans at every depth, writes that keep a stored definition that does not
// read, the live lists and the tags.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_rows.hpp"
#include "db_fixture.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

Plan planNamed(const std::string& desc, std::int64_t seq = 0) {
    Plan p;
    p.model.desc = desc;
    p.seq = seq;
    return p;
}

class PlanDaoTest : public ::testing::Test {
protected:
    Uuid add(const std::string& desc, std::int64_t seq = 0, std::optional<Uuid> parent = std::nullopt,
             std::optional<Uuid> category = std::nullopt) {
        Plan p = planNamed(desc, seq);
        p.link.parentId = parent;
        p.category = category;
        return runUntilComplete(dao().insert(p));
    }
    void fill(int n) {
        std::vector<Plan> plans;
        for (int i = 0; i < n; ++i) plans.push_back(planNamed("p" + std::to_string(i)));
        runUntilComplete(dao().insertAll(plans));
    }
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
    }
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }
    std::vector<std::string> cli(const std::string& sql) { return test::sqliteCliLines(path, sql); }
    static std::vector<std::string> descs(const std::vector<Plan>& plans) {
        std::vector<std::string> out;
        for (const Plan& p : plans) out.push_back(p.model.desc.get<std::string>());
        return out;
    }
    Plan get(const Uuid& u) { return *runUntilComplete(dao().getByUuid(u)); }
    PlanDao& dao() { return db->planDao(); }

    std::filesystem::path path = test::newDatabasePath("plans");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// A limit off by one, deleted plans counted, or a refused bulk insert that stores part of its
// list.
TEST_F(PlanDaoTest, TheLimitOfAHundredPlansHoldsForSingleAndBulkInserts) {
    fill(99);
    exec("INSERT INTO plan_infos (uuid, seq, json, tags_joined, off, deleted, comment, timezone, "
         "updated_at, created_at) VALUES (randomblob(16), 5, '{}', '', 0, 1, '', '', 0, 0)");
    add("the hundredth");
    EXPECT_EQ(dao().kPlanLimit, 100);
    try {
        add("one too many");
        FAIL() << "a 101st plan was stored";
    } catch (const PlanLimitExceededException& e) {
        EXPECT_STREQ(e.what(), "PlanLimitExceededException: exceeded limit");
    }
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos WHERE deleted = 0"), 100);

    struct Case {
        int stored;
        int added;
        bool fits;
    };
    for (const Case c : {Case{98, 2, true}, Case{98, 3, false}, Case{0, 100, true}, Case{0, 101, false}}) {
        SCOPED_TRACE(std::to_string(c.stored) + " + " + std::to_string(c.added));
        exec("DELETE FROM plan_infos");
        fill(c.stored);
        std::vector<Plan> more(static_cast<std::size_t>(c.added), planNamed("more"));
        if (c.fits) {
            EXPECT_EQ(runUntilComplete(dao().insertAll(more)).size(), static_cast<std::size_t>(c.added));
        } else {
            EXPECT_THROW(runUntilComplete(dao().insertAll(more)), PlanLimitExceededException);
        }
        EXPECT_EQ(count("SELECT count(*) FROM plan_infos"), c.fits ? c.stored + c.added : c.stored);
    }
}

// New rows that reuse the record's uuid, bulk keys that do not lie above every stored key
// (deleted ones too), or keys that stop growing near 2^32 instead of renumbering.
TEST_F(PlanDaoTest, NewPlansGetFreshUuidsAndKeysAboveAllStoredOnes) {
    Plan p = planNamed("own", 77);
    p.uuid = Uuid::generate();
    const Uuid stored = runUntilComplete(dao().insert(p));
    EXPECT_NE(stored, p.uuid);
    EXPECT_EQ(get(stored).seq, 77);
    EXPECT_EQ(get(stored).sync.syncStatus, SyncStatus::pending);
    EXPECT_TRUE(runUntilComplete(dao().insertAll({})).empty());

    exec("UPDATE plan_infos SET seq = 5000, deleted = 1");
    const auto uuids = runUntilComplete(dao().insertAll({planNamed("x", 1), planNamed("y", 1)}));
    ASSERT_EQ(uuids.size(), 2u);
    EXPECT_GT(get(uuids[0]).seq, 5000);
    EXPECT_GT(get(uuids[1]).seq, get(uuids[0]).seq);

    // Near the ceiling the stored keys are spread again (in their order) and the new ones follow.
    exec("UPDATE plan_infos SET seq = ? WHERE uuid = ?", {kOrderKeyCeiling - 10, uuidValue(uuids[1])});
    const auto late = runUntilComplete(dao().insertAll({planNamed("z")}));
    const std::vector<Plan> all = [&] {
        std::vector<Plan> out;
        for (const Uuid& u : {stored, uuids[0], uuids[1], late[0]}) out.push_back(get(u));
        return out;
    }();
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i].seq, all[i - 1].seq) << i;
    EXPECT_LT(all.back().seq, kOrderKeyCeiling);
}

// Sub-plan counts that include deleted children or grandchildren, plans of other categories, or
// a category list out of key order.
TEST_F(PlanDaoTest, PlansOfACategoryCarryTheirLiveSubPlanCounts) {
    const Uuid cat = Uuid::generate();
    const Uuid parent = add("parent", 20, std::nullopt, cat);
    const Uuid child = add("child", 30, parent, cat);
    add("grandchild", 40, child, cat);
    const Uuid deletedChild = add("deleted child", 35, parent, cat);
    exec("UPDATE plan_infos SET deleted = 1 WHERE uuid = ?", {uuidValue(deletedChild)});
    add("first", 10, std::nullopt, cat);
    add("uncategorised", 5);

    const auto plans = runUntilComplete(dao().getPlansOfCategoryWithSubCounts(cat));
    EXPECT_EQ(descs(plans), (std::vector<std::string>{"first", "parent", "child", "grandchild"}));
    std::vector<std::int64_t> counts;
    for (const Plan& p : plans) counts.push_back(p.numberOfSubs.value_or(-1));
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 1, 1, 0}));
    EXPECT_EQ(descs(runUntilComplete(dao().getPlansOfCategoryWithSubCounts(std::nullopt))),
              (std::vector<std::string>{"uncategorised"}));
    EXPECT_EQ(descs(runUntilComplete(dao().getSubPlans(parent))), (std::vector<std::string>{"child"}));
    EXPECT_EQ(descs(runUntilComplete(dao().getSubPlans(parent, true))),
              (std::vector<std::string>{"child", "deleted child"}));
    EXPECT_EQ(runUntilComplete(dao().getAllPlans()).size(), 5u);
    EXPECT_FALSE(runUntilComplete(dao().getByUuid(Uuid::generate())).has_value());
    EXPECT_TRUE(get(deletedChild).deleted);
}

// A list that fails as a whole on one row that does not convert, instead of leaving it out.
TEST_F(PlanDaoTest, ListsLeaveOutARowThatDoesNotConvert) {
    add("good", 1);
    exec("INSERT INTO plan_infos (uuid, seq, json, tags_joined, off, deleted, comment, timezone, "
         "updated_at, created_at) VALUES (x'0102', 2, '{}', '', 0, 0, '', '', 0, 0)");
    EXPECT_EQ(descs(runUntilComplete(dao().getPlansOfCategoryWithSubCounts(std::nullopt))),
              (std::vector<std::string>{"good"}));
    EXPECT_EQ(runUntilComplete(dao().getAllPlans()).size(), 1u);
}
