// Plans in a real database file: the limit of 100 plans on single and bulk inserts and on
// restoring, the keys of new plans, the reads by category with sub-plan counts, soft and hard
// deletion across sub-plans at every depth, writes that keep a stored definition that does not
// read, the live lists and the tags.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_rows.hpp"
#include "platform/errors.hpp"

#include <cctype>
#include "db_fixture.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// The uuid as SQLite's hex() prints its blob.
std::string planDaoHex(const Uuid& u) {
    std::string out;
    for (char c : u.toString())
        if (c != '-') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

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

// A write back that moves the plan in its list, keeps a conflict, or leaves the row as it was
// sent.
TEST_F(PlanDaoTest, UpdatesKeepTheKeyAndMarkTheRowPending) {
    const Uuid u = add("before", 500);
    exec("UPDATE plan_infos SET sync_status = 'conflict', version = 4, created_at = 11, last_modified_by = 'peer'");
    Plan p = get(u);
    p.model.desc = "after";
    p.model.tag = {"b", "a"};
    p.seq = 1;
    runUntilComplete(dao().updatePlan(p));
    EXPECT_EQ(cli("SELECT seq || '|' || sync_status || '|' || version || '|' || created_at || '|' || "
                  "last_modified_by || '|' || tags_joined FROM plan_infos"),
              (std::vector<std::string>{"500|conflict|4|11||b,a"}));
    EXPECT_EQ(get(u).model.desc, "after");
    EXPECT_EQ(runUntilComplete(dao().getConflictPlans()).size(), 1u);
    exec("UPDATE plan_infos SET sync_status = 'conflict'");
    EXPECT_EQ(runUntilComplete(dao().getConflictPlans()).size(), 1u);

    const Uuid other = add("other", 0);
    Plan o = get(other);
    o.model.tag = {"a", "c"};
    runUntilComplete(dao().updatePlan(o));
    EXPECT_EQ(runUntilComplete(dao().getAllPlanTags()), (std::vector<std::string>{"a", "b", "c"}));
}

// A stored definition that does not read overwritten by its placeholder ("格式异常") when the plan
// is moved, switched, deleted, restored or written back unchanged.
TEST_F(PlanDaoTest, AnUnreadableStoredDefinitionSurvivesEveryWrite) {
    const Uuid neighbour = add("neighbour", 100);
    const Uuid u = add("victim", 200);
    const std::string stored = R"({"desc": "mine",  "trigger": "no list", "tag": [], "off": false, "future": 1})";
    exec("UPDATE plan_infos SET json = ?, tags_joined = 'kept', comment = 'kept too' WHERE uuid = ?",
         {stored, uuidValue(u)});
    const auto storedColumns = [&] {
        return cli("SELECT json || '|' || tags_joined || '|' || comment FROM plan_infos WHERE hex(uuid) = '" +
                   planDaoHex(u) + "'");
    };
    const std::vector<std::string> original = storedColumns();
    ASSERT_EQ(original.size(), 1u);
    EXPECT_EQ(get(u).model.desc, std::string(PlanModel::kUnreadableDesc));

    runUntilComplete(dao().moveBetween(u, std::nullopt, neighbour));
    EXPECT_LT(get(u).seq, get(neighbour).seq);
    try {
        runUntilComplete(dao().setOff(u, true));
        FAIL() << "an unreadable plan was switched";
    } catch (const StateError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be read"), std::string::npos);
    }
    Plan toggled = get(u);
    toggled.model.off = true;
    EXPECT_THROW(runUntilComplete(dao().updatePlan(toggled)), StateError);
    Plan recategorised = get(u);
    recategorised.category = Uuid::generate();
    runUntilComplete(dao().updatePlan(recategorised));
    EXPECT_EQ(get(u).category, recategorised.category);
    runUntilComplete(dao().softDeleteWithSubPlans(u));
    runUntilComplete(dao().restoreWithSubPlans(u));
    EXPECT_EQ(storedColumns(), original);

    // An edit that really replaces the definition is written.
    Plan edited = get(u);
    edited.model.desc = "rewritten";
    runUntilComplete(dao().updatePlan(edited));
    EXPECT_EQ(get(u).model.desc, "rewritten");
    runUntilComplete(dao().setOff(u, true));
    EXPECT_TRUE(get(u).model.off);
    EXPECT_EQ(cli("SELECT off FROM plan_infos WHERE hex(uuid) = '" + planDaoHex(u) + "'"),
              (std::vector<std::string>{"1"}));
}

// Deletion or restoring that stops at the children, or a restore that passes the limit by
// bringing back a whole branch.
TEST_F(PlanDaoTest, SoftDeleteAndRestoreReachEveryDepthWithinTheLimit) {
    const Uuid root = add("root", 1);
    const Uuid child = add("child", 2, root);
    const Uuid grandchild = add("grandchild", 3, child);
    const Uuid other = add("other", 4);
    runUntilComplete(dao().softDeleteWithSubPlans(root));
    EXPECT_TRUE(get(root).deleted && get(child).deleted && get(grandchild).deleted);
    EXPECT_FALSE(get(other).deleted);
    EXPECT_EQ(get(grandchild).sync.syncStatus, SyncStatus::pending);

    fill(98);  // 99 live: the branch of three does not fit
    EXPECT_THROW(runUntilComplete(dao().restoreWithSubPlans(root)), PlanLimitExceededException);
    EXPECT_TRUE(get(root).deleted && get(child).deleted && get(grandchild).deleted);
    exec("UPDATE plan_infos SET deleted = 1 WHERE json LIKE '%\"p0\"%' OR json LIKE '%\"p1\"%'");
    runUntilComplete(dao().restoreWithSubPlans(root));  // 97 + 3
    EXPECT_FALSE(get(root).deleted || get(child).deleted || get(grandchild).deleted);
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos WHERE deleted = 0"), 100);
}

// Deleting a trashed plan for ever: a cascade that takes a sub-plan brought back from the trash
// (or one below it), that leaves a trashed sub-plan or its states, potential tasks and their
// order rows behind, or that leaves a survivor pointing at a parent that is gone.
TEST_F(PlanDaoTest, DeleteForeverTakesTheTrashedBranchAndKeepsLiveSubPlans) {
    test::FakeClockScope clock;
    // root
    //   restored             brought back on its own after the root went to the trash
    //     restoredChild      came back with it
    //     trashedUnderLive   put in the trash again on its own: belongs to a plan that stays
    //   trashed
    //     trashedChild
    //     liveUnderTrashed   brought back on its own, its parent still in the trash
    const Uuid root = add("root", 1);
    const Uuid restored = add("restored", 2, root);
    const Uuid restoredChild = add("restoredChild", 3, restored);
    const Uuid trashedUnderLive = add("trashedUnderLive", 4, restored);
    const Uuid trashed = add("trashed", 5, root);
    const Uuid trashedChild = add("trashedChild", 6, trashed);
    const Uuid liveUnderTrashed = add("liveUnderTrashed", 7, trashed);
    const Uuid unrelated = add("unrelated", 8);
    const std::vector<Uuid> all = {root, restored, restoredChild, trashedUnderLive, trashed,
                                   trashedChild, liveUnderTrashed, unrelated};
    for (const Uuid& u : all) {
        exec("INSERT INTO plan_state_in_days (plan_pk, date, timezone, status, need_del) VALUES (?, '2026-01-01', "
             "'', 0, 0)",
             {uuidValue(u)});
        exec("INSERT INTO potential_tasks (uuid, plan_pk, seq, content, timezone, local_date, local_time, time_type, "
             "start_at_utc, deleted, changed, updated_at, created_at) VALUES (randomblob(16), ?, 0, 'p', '', "
             "'2026-01-01', '', 'floating', 0, 0, 0, 0, 0)",
             {uuidValue(u)});
    }
    exec("INSERT INTO global_orders (uuid, entity_type, entity_uuid, seq, updated_at, created_at) "
         "SELECT randomblob(16), 'pTask', uuid, 1, 0, 0 FROM potential_tasks");
    runUntilComplete(dao().softDeleteWithSubPlans(root));
    runUntilComplete(dao().restoreWithSubPlans(restored));
    runUntilComplete(dao().softDeleteWithSubPlans(trashedUnderLive));
    runUntilComplete(dao().restoreWithSubPlans(liveUnderTrashed));
    exec("UPDATE plan_infos SET sync_status = 'applied', updated_at = 5");

    clock.clock().advance(std::chrono::minutes(1));
    runUntilComplete(dao().deleteForever(root));

    for (const Uuid& u : {root, trashed, trashedChild})
        EXPECT_FALSE(runUntilComplete(dao().getByUuid(u)).has_value());
    struct Survivor {
        Uuid uuid;
        bool deleted;
        std::optional<Uuid> parent;
        bool sentAgain;  // its row changed, so it is pending with a new updated_at
    };
    const Survivor survivors[] = {
        {restored, false, std::nullopt, true},       {restoredChild, false, restored, false},
        {trashedUnderLive, true, restored, false},   {liveUnderTrashed, false, std::nullopt, true},
        {unrelated, false, std::nullopt, false},
    };
    const std::int64_t now = toEpochMs(clock.clock().now());
    for (const Survivor& s : survivors) {
        ASSERT_TRUE(runUntilComplete(dao().getByUuid(s.uuid)).has_value());
        const Plan p = get(s.uuid);
        const std::string name = p.model.desc.get<std::string>();
        EXPECT_EQ(p.deleted, s.deleted) << name;
        EXPECT_EQ(p.link.parentId, s.parent) << name;
        EXPECT_EQ(p.sync.syncStatus, s.sentAgain ? SyncStatus::pending : SyncStatus::applied) << name;
        EXPECT_EQ(count("SELECT updated_at FROM plan_infos WHERE hex(uuid) = '" + planDaoHex(s.uuid) + "'"),
                  s.sentAgain ? now : 5)
            << name;
        const std::string ofPlan = " WHERE hex(plan_pk) = '" + planDaoHex(s.uuid) + "'";
        EXPECT_EQ(count("SELECT count(*) FROM plan_state_in_days" + ofPlan), 1) << name;
        EXPECT_EQ(count("SELECT count(*) FROM potential_tasks" + ofPlan), 1) << name;
    }
    // Only the removed plans' rows went, order rows included, and none is left without its plan.
    EXPECT_EQ(count("SELECT count(*) FROM plan_state_in_days"), 5);
    EXPECT_EQ(count("SELECT count(*) FROM potential_tasks"), 5);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 5);
    EXPECT_EQ(count("SELECT count(*) FROM potential_tasks p JOIN global_orders o ON o.entity_uuid = p.uuid "
                    "JOIN plan_infos i ON i.uuid = p.plan_pk"),
              5);
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos c WHERE parent_id IS NOT NULL AND NOT EXISTS "
                    "(SELECT 1 FROM plan_infos p WHERE p.uuid = c.parent_id)"),
              0);
    // The two that lost their parent are plans of the top level now, counted as such.
    std::vector<std::string> topLevel;
    for (const Plan& p : runUntilComplete(dao().getPlansOfCategoryWithSubCounts(std::nullopt)))
        if (!p.link.parentId) topLevel.push_back(p.model.desc.get<std::string>() + ":" + std::to_string(p.numberOfSubs.value_or(-1)));
    EXPECT_EQ(topLevel, (std::vector<std::string>{"restored:1", "liveUnderTrashed:0", "unrelated:0"}));
}

// Moves that land on a neighbour's key when the gap is used up, or the key past 2^32.
TEST_F(PlanDaoTest, MovesRenumberWhenTheGapIsUsedUp) {
    const Uuid a = add("a", 10);
    const Uuid b = add("b", 11);
    const Uuid c = add("c", 500);
    runUntilComplete(dao().moveBetween(c, a, b));
    const std::vector<std::int64_t> keys = {get(a).seq, get(c).seq, get(b).seq};
    EXPECT_LT(keys[0], keys[1]);
    EXPECT_LT(keys[1], keys[2]);
    exec("UPDATE plan_infos SET seq = ? WHERE uuid = ?", {kOrderKeyCeiling - 1, uuidValue(b)});
    const std::int64_t last = runUntilComplete(dao().moveBetween(a, b, std::nullopt));
    EXPECT_GT(last, get(b).seq);
    EXPECT_LT(last, kOrderKeyCeiling);
    EXPECT_THROW(runUntilComplete(dao().moveBetween(a, Uuid::generate(), std::nullopt)), ArgumentError);
}

// Lists in the wrong order (uncategorised plans after categorised ones), deleted plans shown,
// or sub-plans of a progress account not nested under their parent.
TEST_F(PlanDaoTest, LiveListsFollowCategoryOrderAndNestSubPlans) {
    const Uuid late = Uuid::generate();
    const Uuid early = Uuid::generate();
    exec("INSERT INTO plan_categories (uuid, name, desc, seq, closed, deleted, updated_at, created_at) VALUES "
         "(?, 'late', '', 20, 0, 0, 0, 0), (?, 'early', '', 10, 0, 0, 0, 0)",
         {uuidValue(late), uuidValue(early)});
    add("in late", 1, std::nullopt, late);
    add("in early", 2, std::nullopt, early);
    const Uuid gone = add("none but deleted", 0);
    add("none", 3);
    runUntilComplete(dao().softDeleteWithSubPlans(gone));

    std::vector<std::string> seen;
    auto stream = dao().watchPlansWithCategories(false);
    auto sub = stream.listen([&](const std::vector<Plan>& l) { seen = descs(l); });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "in early", "in late"}));
    exec("UPDATE plan_categories SET seq = 5 WHERE name = 'late'");
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "in late", "in early"}));

    const Uuid progress = Uuid::generate();
    Plan parent = planNamed("parent", 1);
    parent.link.progressId = progress;
    const Uuid parentUuid = runUntilComplete(dao().insert(parent));
    Plan child = planNamed("child", 2);
    child.link = {parentUuid, progress, PgReason::planned};
    const Uuid childUuid = runUntilComplete(dao().insert(child));
    Plan grandchild = planNamed("grandchild", 3);
    grandchild.link = {childUuid, progress, PgReason::planned};
    runUntilComplete(dao().insert(grandchild));

    std::vector<Plan> tree;
    auto progressStream = dao().watchPlansOfProgress(progress);
    auto progressSub = progressStream.listen([&](const std::vector<Plan>& l) { tree = l; });
    std::vector<std::string> subs;
    auto subStream = dao().watchSubPlans(parentUuid);
    auto subSub = subStream.listen([&](const std::vector<Plan>& l) { subs = descs(l); });
    EventLoop::instance().runUntilIdle();
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].numberOfSubs, 1);
    ASSERT_TRUE(tree[0].subs && tree[0].subs->size() == 1u);
    ASSERT_TRUE((*tree[0].subs)[0].subs && (*tree[0].subs)[0].subs->size() == 1u);
    EXPECT_EQ((*(*tree[0].subs)[0].subs)[0].model.desc, "grandchild");
    EXPECT_EQ(subs, (std::vector<std::string>{"child"}));

    // A sub-plan booking elsewhere still comes along under its linked parent, never at the top.
    Plan elsewhere = planNamed("elsewhere", 4);
    elsewhere.link = {parentUuid, std::nullopt, std::nullopt};
    runUntilComplete(dao().insert(elsewhere));
    EventLoop::instance().runUntilIdle();
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_TRUE(tree[0].subs);
    EXPECT_EQ(descs(*tree[0].subs), (std::vector<std::string>{"child", "elsewhere"}));
}
