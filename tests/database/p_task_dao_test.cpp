// Potential tasks in a real database file: inserts with order rows, the day lists with their
// plans, the replacement of a day's potential tasks, the user's flags at every depth, and the
// live sub-entry and emptiness streams.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "database/task_rows.hpp"
#include "db_fixture.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

class PTaskDaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::setTimeZone("Europe/Berlin");
        PlanModel model;
        model.desc = "Stretch every morning";
        auto c = PlanInfosCompanion::insert({.uuid = plan, .timezone = std::nullopt, .seq = 1, .json = model.toJsonText(),
                                             .tagsJoined = "", .off = false, .deleted = false, .comment = ""});
        runUntilComplete(db->run([&](Tx& tx) { db->planInfos().insert(tx, c); }));
    }
    void TearDown() override { test::setTimeZone("UTC"); }

    PTask make(const std::string& content, CivilDate day, std::int64_t seq, std::optional<Uuid> parent = {}) {
        PTask p;
        p.uuid = Uuid::generate();  // never used for the row
        p.planPk = plan;
        p.whichDay = wallDate(day);
        p.seq = seq;
        p.content = content;
        if (parent) p.link = LinkModel{parent, std::nullopt, std::nullopt};
        return p;
    }
    Uuid add(const std::string& content, CivilDate day, std::int64_t seq, std::optional<Uuid> parent = {}) {
        return runUntilComplete(dao().insertPTasks({make(content, day, seq, parent)})).front();
    }
    std::vector<std::string> listed(CivilDate day, bool includeDeleted = false) {
        std::vector<std::string> out;
        for (const auto& w : runUntilComplete(db->taskOrderDao().pTaskWrappersOfDate(day, std::nullopt, includeDeleted)))
            out.push_back(w.content());
        return out;
    }
    PTask get(const Uuid& u) { return *runUntilComplete(dao().getPTask(u)); }
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
    }
    PTaskDao& dao() { return db->pTaskDao(); }

    Uuid plan = Uuid::generate();
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::newDatabasePath("ptasks"));
};

}  // namespace

// Potential tasks listed without their plan, out of key order, under the record's own uuid, or
// listed when their plan row is gone.
TEST_F(PTaskDaoTest, DayListJoinsPlansAndOrderRows) {
    const PTask record = make("second", {2025, 3, 30}, 200);
    const Uuid second = runUntilComplete(dao().insertPTasks({record})).front();
    EXPECT_NE(second, *record.uuid);
    add("first", {2025, 3, 30}, 100);
    add("next day", {2025, 3, 31}, 1);
    const auto list = runUntilComplete(db->taskOrderDao().pTaskWrappersOfDate(CivilDate{2025, 3, 30}, std::nullopt));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].content(), "first");
    EXPECT_EQ(list[1].uuid(), second);
    EXPECT_EQ(list[1].asPTask()->plan.uuid, plan);
    EXPECT_EQ(list[1].asPTask()->plan.model.desc, "Stretch every morning");
    EXPECT_EQ(list[1].asPTask()->pTask.whichDay, wallDate({2025, 3, 30}));

    runUntilComplete(db->run([&](Tx& tx) { tx.execute("UPDATE plan_infos SET deleted = 1"); }));
    EXPECT_EQ(listed({2025, 3, 30}).size(), 2u);
    runUntilComplete(db->run([&](Tx& tx) { tx.execute("DELETE FROM plan_infos"); }));
    EXPECT_TRUE(listed({2025, 3, 30}).empty());
}

// A cancel or abandon that skips deeper sub-entries or leaves `changed` unset, a restore that
// leaves a flag, or setParent marking the entry changed.
TEST_F(PTaskDaoTest, UserFlagsReachEveryDepthAndMarkChanged) {
    const Uuid root = add("root", {2025, 6, 1}, 1);
    const Uuid child = add("child", {2025, 6, 1}, 2, root);
    const Uuid grandchild = add("grandchild", {2025, 6, 1}, 3, child);
    runUntilComplete(dao().softDeletePTask(root));
    for (const Uuid& u : {root, child, grandchild}) EXPECT_TRUE(get(u).deleted && get(u).changed);
    EXPECT_TRUE(listed({2025, 6, 1}).empty());
    EXPECT_EQ(listed({2025, 6, 1}, true).size(), 3u);
    runUntilComplete(dao().restorePTask(root));
    runUntilComplete(dao().markAbandoned(child));
    EXPECT_FALSE(get(root).abandoned);
    EXPECT_TRUE(get(grandchild).abandoned);
    runUntilComplete(dao().restorePTask(root));
    for (const Uuid& u : {root, child, grandchild}) EXPECT_FALSE(get(u).deleted || get(u).abandoned);

    const Uuid loose = add("loose", {2025, 6, 1}, 4);
    runUntilComplete(dao().setParent(loose, root));
    EXPECT_FALSE(get(loose).changed);
    EXPECT_EQ(get(loose).parentId(), root);
    EXPECT_THROW(runUntilComplete(dao().setParent(root, grandchild)), ArgumentError);

    std::vector<std::string> subs;
    auto s = dao().watchSubPTasks(root);
    auto sub = s.listen([&](const std::vector<TaskWrapper>& l) {
        subs.clear();
        for (const auto& w : l) subs.push_back(w.content());
    });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(subs, (std::vector<std::string>{"child", "loose"}));
    runUntilComplete(dao().markAbandoned(loose));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(subs, (std::vector<std::string>{"child"}));
    // The task side of the dispatch serves sub-tasks, not potential tasks.
    std::size_t taskSubs = 99;
    auto ts = db->taskDao().watchSubEntries(false, root);
    auto tsub = ts.listen([&](const std::vector<TaskWrapper>& l) { taskSubs = l.size(); });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(taskSubs, 0u);
}

// Replacing a day's potential tasks leaving their order rows behind, touching other days or the
// order rows of tasks, or a reader seeing the day empty between the two steps.
TEST_F(PTaskDaoTest, ReplacingADayRemovesItsRowsAndOrderRowsOnly) {
    const Uuid old = add("old", {2025, 6, 2}, 1);
    add("other day", {2025, 6, 3}, 1);
    // An order row of kind task that happens to carry the same uuid stays.
    runUntilComplete(db->run([&](Tx& tx) { db->taskOrderDao().insertOrder(tx, TaskType::task, old, 5); }));
    std::vector<bool> empties;
    auto s = dao().watchPTasksIsEmpty(CivilDate{2025, 6, 2}, std::nullopt);
    auto sub = s.listen([&](bool e) { empties.push_back(e); });
    EventLoop::instance().runUntilIdle();
    const auto fresh = runUntilComplete(
        dao().replacePTasksOfDate(CivilDate{2025, 6, 2}, std::nullopt, {make("new", {2025, 6, 2}, 9)}));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(listed({2025, 6, 2}), (std::vector<std::string>{"new"}));
    EXPECT_EQ(count("SELECT count(*) FROM global_orders WHERE entity_type = 'task'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders WHERE entity_type = 'pTask'"), 2);
    ASSERT_GE(empties.size(), 2u);
    EXPECT_EQ(std::count(empties.begin(), empties.end(), true), 0);

    // A day holding only cancelled entries is not empty; one without any is.
    runUntilComplete(dao().softDeletePTask(fresh.front()));
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(empties.back());
    runUntilComplete(dao().deletePTasksOfDate(CivilDate{2025, 6, 2}, std::nullopt));
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(empties.back());
    EXPECT_EQ(listed({2025, 6, 3}), (std::vector<std::string>{"other day"}));
}

// The one-shot read hiding flagged rows, sorting ties by chance, or giving rows without an
// order row the wrong key.
TEST_F(PTaskDaoTest, OneShotReadOfADay) {
    const Uuid a = add("a", {2025, 6, 4}, 30);
    add("b", {2025, 6, 4}, 10);
    const Uuid c = add("c", {2025, 6, 4}, 20);
    runUntilComplete(db->run([&](Tx& tx) {
        tx.execute("UPDATE global_orders SET seq = 7");
        db->taskOrderDao().deleteOrders(tx, TaskType::pTask, std::vector<Uuid>{c});
    }));
    runUntilComplete(dao().markAbandoned(a));
    std::vector<std::string> names;
    std::vector<std::int64_t> keys;
    for (const PTask& p : runUntilComplete(dao().pTasksOfDate(CivilDate{2025, 6, 4}, std::nullopt))) {
        names.push_back(p.content);
        keys.push_back(p.seq);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(keys, (std::vector<std::int64_t>{20, 7, 7}));
}

// Abandoned entries purged as if cancelled, order rows left behind, or a pTask reorder not
// marking the entry changed.
TEST_F(PTaskDaoTest, PurgeKeepsAbandonedAndMovesMarkChanged) {
    test::FakeClockScope clock;
    const Uuid cancelled = add("cancelled", {2025, 6, 5}, 1);
    const Uuid abandoned = add("abandoned", {2025, 6, 5}, 2);
    const Uuid moved = add("moved", {2025, 6, 5}, 3);
    runUntilComplete(dao().softDeletePTask(cancelled));
    runUntilComplete(dao().markAbandoned(abandoned));
    clock.clock().advance(std::chrono::hours(2));
    EXPECT_EQ(runUntilComplete(dao().purgeDeletedPTasks(nowEpochMs())), 1);
    EXPECT_EQ(count("SELECT count(*) FROM potential_tasks"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 2);
    EXPECT_FALSE(get(moved).changed);
    runUntilComplete(db->run([&](Tx& tx) { db->taskOrderDao().upsertOrder(tx, TaskType::pTask, moved, 99); }));
    EXPECT_TRUE(get(moved).changed);
    EXPECT_EQ(get(moved).seq, 99);
    runUntilComplete(dao().deleteAllPTasks());
    EXPECT_EQ(count("SELECT count(*) FROM potential_tasks") + count("SELECT count(*) FROM global_orders"), 0);
}
