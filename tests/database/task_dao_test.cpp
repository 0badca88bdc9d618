// Tasks in a real database file: the day lists in Asia/Shanghai and across Berlin's DST days,
// order rows kept with inserts, moves, deletion at every depth, restoring and purging, moving
// between dates, the advanced search and its paging, and rows that cannot be read.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "database/task_rows.hpp"
#include "db_fixture.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;

namespace {

class TaskDaoTest : public ::testing::Test {
protected:
    void SetUp() override { test::setTimeZone("Asia/Shanghai"); }
    void TearDown() override { test::setTimeZone("UTC"); }

    Uuid add(const std::string& content, std::optional<DateTime> date, std::int64_t seq, TaskCreation more = {}) {
        more.content = content;
        more.seq = seq;
        return runUntilComplete(dao().insertTask(TaskModel::create(date, more)));
    }
    std::vector<std::string> contents(const std::vector<TaskWrapper>& list) {
        std::vector<std::string> out;
        for (const auto& w : list) out.push_back(w.content());
        return out;
    }
    std::vector<std::string> day(std::optional<CivilDate> d, std::optional<std::string> zone = std::nullopt,
                                 bool includeDeleted = false) {
        return contents(runUntilComplete(orders().taskWrappersOfDate(d, zone, includeDeleted)));
    }
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
    }
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }
    TaskModel get(const Uuid& u) { return *runUntilComplete(dao().getTask(u)); }
    TaskDao& dao() { return db->taskDao(); }
    TaskOrderDao& orders() { return db->taskOrderDao(); }

    std::filesystem::path path = test::newDatabasePath("tasks");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// Tasks missing from their day, listed on a neighbour day, out of key order, or an absolute
// task judged in its own zone instead of the query's.
TEST_F(TaskDaoTest, DayListsHoldFloatingAbsoluteAndUndatedTasksInKeyOrder) {
    const DateTime d = wallDate({2025, 3, 30});
    add("floating late", d, 3000);
    add("floating early", d, 1000);
    add("absolute 09:00 Berlin", d, 2000, {.startTime = test::clockAt(9, 0), .timezone = "Europe/Berlin"});
    add("absolute 07:30 Berlin is the 31st here", d, 500, {.startTime = test::clockAt(19, 30), .timezone = "Europe/Berlin"});
    add("absolute without time", d, 4000, {.timezone = "Europe/Berlin"});
    add("undated", std::nullopt, 10);
    add("other day", wallDate({2025, 3, 31}), 1);
    const Uuid unordered = add("no order row", d, 9999);
    runUntilComplete(db->run([&](Tx& tx) { orders().deleteTaskOrder(tx, unordered); }));

    EXPECT_EQ(day(CivilDate{2025, 3, 30}),
              (std::vector<std::string>{"no order row", "floating early", "absolute 09:00 Berlin", "floating late",
                                        "absolute without time"}));
    EXPECT_EQ(day(std::nullopt), (std::vector<std::string>{"undated"}));
    EXPECT_EQ(day(CivilDate{2025, 3, 31}),
              (std::vector<std::string>{"other day", "absolute 07:30 Berlin is the 31st here"}));
    // In the query's zone Berlin 19:30 is still the 30th.
    EXPECT_EQ(day(CivilDate{2025, 3, 30}, "Europe/Berlin").size(), 6u);
    const auto list = runUntilComplete(orders().taskWrappersOfDate(CivilDate{2025, 3, 30}, std::nullopt));
    EXPECT_EQ(list.front().seq(), 9999);
    EXPECT_EQ(list[1].seq(), 1000);
    EXPECT_EQ(list[2].asTask()->task.startTime, wallDateTime({{2025, 3, 30}, 9, 0, 0, 0}));
}

// The check a reorder makes before it reads a day whole: a task of the user's own that is on
// the day's list counts (floating, or absolute with its instant in the day); plan tasks,
// sub-tasks, deleted tasks and tasks of other days do not.
TEST_F(TaskDaoTest, OwnTopLevelTaskOfADayIsFoundOnlyOnItsList) {
    const DateTime d = wallDate({2025, 3, 30});
    const Uuid plan = Uuid::generate();
    const Uuid parent = add("plan task", d, 1000, {.planPk = plan});
    add("plan sub-task", d, 2000, {.parentId = parent});
    const Uuid deleted = add("deleted own", d, 3000);
    exec("UPDATE independent_tasks SET deleted = 1 WHERE uuid = ?", {uuidValue(deleted)});
    add("own, other day", wallDate({2025, 3, 31}), 1);
    const auto has = [&](CivilDate day) {
        return runUntilComplete(db->run([&](Tx& tx) { return orders().dayHasOwnTopLevelTask(tx, day, std::nullopt); }));
    };
    EXPECT_FALSE(has({2025, 3, 30}));
    EXPECT_TRUE(has({2025, 3, 31}));
    add("own, 19:30 Berlin on the 29th is the 30th here", wallDate({2025, 3, 29}), 5,
        {.startTime = test::clockAt(19, 30), .timezone = "Europe/Berlin"});
    const auto listed = day(CivilDate{2025, 3, 30});
    ASSERT_NE(std::find(listed.begin(), listed.end(), "own, 19:30 Berlin on the 29th is the 30th here"), listed.end());
    EXPECT_TRUE(has({2025, 3, 30}));
    EXPECT_FALSE(has({2025, 3, 29}));
}

// The last second of a day lost, or a 23- or 25-hour day cut short or spilling into the next.
TEST_F(TaskDaoTest, BerlinDstDaysAreWholeAndHalfOpen) {
    test::setTimeZone("Europe/Berlin");
    const auto atInstant = [&](const char* content, std::int64_t ms) {
        const Uuid u = add(content, wallDate({2000, 1, 1}), ms % 100000, {.startTime = test::clockAt(1, 0), .timezone = "UTC"});
        IndependentTasksCompanion c;
        c.startAtUtc = ms;
        runUntilComplete(db->run([&](Tx& tx) {
            db->independentTasks().update(tx, c, "uuid = ?", std::vector<SqlValue>{uuidValue(u)});
        }));
    };
    atInstant("first instant of the 23-hour day", test::utcMs(2025, 3, 29, 23));
    atInstant("23:59:59.5 of the 23-hour day", test::utcMs(2025, 3, 30, 21, 59, 59) + 500);
    atInstant("midnight after it", test::utcMs(2025, 3, 30, 22));
    atInstant("the second 02:30 of the 25-hour day", test::utcMs(2025, 10, 26, 1, 30));
    atInstant("23:59:59.5 of the 25-hour day", test::utcMs(2025, 10, 26, 22, 59, 59) + 500);
    EXPECT_EQ(day(CivilDate{2025, 3, 30}),
              (std::vector<std::string>{"first instant of the 23-hour day", "23:59:59.5 of the 23-hour day"}));
    EXPECT_EQ(day(CivilDate{2025, 3, 31}), (std::vector<std::string>{"midnight after it"}));
    EXPECT_EQ(day(CivilDate{2025, 10, 26}).size(), 2u);
    EXPECT_EQ(runUntilComplete(dao().countUndoneTasksOfDate(CivilDate{2025, 3, 30}, std::nullopt)), 2);
}

// Live lists that do not refresh after a write, or refresh on tables they do not read.
TEST_F(TaskDaoTest, WatchedDayListFollowsInsertsAndMoves) {
    std::vector<std::vector<std::string>> seen;
    auto stream = orders().watchTasksOfDate(CivilDate{2025, 6, 1}, std::nullopt);
    auto sub = stream.listen([&](const std::vector<TaskWrapper>& l) { seen.push_back(contents(l)); });
    EventLoop::instance().runUntilIdle();
    const Uuid a = add("a", wallDate({2025, 6, 1}), 100);
    const Uuid b = add("b", wallDate({2025, 6, 1}), 200);
    EventLoop::instance().runUntilIdle();
    runUntilComplete(orders().moveBetween(CivilDate{2025, 6, 1}, std::nullopt, {TaskType::task, b}, std::nullopt,
                                          OrderRef{TaskType::task, a}));
    EventLoop::instance().runUntilIdle();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(seen.front().empty());
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"b", "a"}));
    const std::size_t before = seen.size();
    exec("INSERT INTO events_in_day (uuid, date, timezone, plan_is_updated, updated_at, created_at) VALUES "
         "(randomblob(16), '2025-06-01', '', 0, 0, 0)");
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(seen.size(), before);
}

// A key written on top of a neighbour's before renumbering (their order then left to chance),
// renumbering that leaves updated_at alone, or a new task at the end given 128.
TEST_F(TaskDaoTest, UsedUpGapsRenumberTheDayAndPlaceTheKeyAgain) {
    test::FakeClockScope clock;
    const CivilDate d{2025, 6, 2};
    const Uuid a = add("a", wallDate(d), 10);
    const Uuid b = add("b", wallDate(d), 11);
    const Uuid c = add("c", wallDate(d), 500);
    exec("UPDATE global_orders SET updated_at = 5, sync_status = 'applied'");
    clock.clock().advance(std::chrono::seconds(5));
    const std::int64_t key = runUntilComplete(
        orders().moveBetween(d, std::nullopt, {TaskType::task, c}, OrderRef{TaskType::task, a}, OrderRef{TaskType::task, b}));
    EXPECT_EQ(day(d), (std::vector<std::string>{"a", "c", "b"}));
    const auto list = runUntilComplete(orders().taskWrappersOfDate(d, std::nullopt));
    EXPECT_GT(list[0].seq(), 1'000'000);  // renumbered: spread keys, not 10 and 11
    EXPECT_LT(list[0].seq(), key);
    EXPECT_LT(key, list[2].seq());
    EXPECT_EQ(count("SELECT count(*) FROM global_orders WHERE sync_status = 'pending' AND updated_at = " +
                    std::to_string(nowEpochMs())),
              3);

    // Appending after a key near the ceiling renumbers and appends after the new last key.
    exec("UPDATE global_orders SET seq = 4294967294 WHERE entity_uuid = ?", {uuidValue(b)});
    const std::int64_t appended = runUntilComplete(db->transaction([&](Tx& tx) { return orders().appendKey(tx, d, std::nullopt); }));
    const auto after = runUntilComplete(orders().taskWrappersOfDate(d, std::nullopt));
    EXPECT_EQ(contents(after), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(appended, after.back().seq() + 1024);
    EXPECT_EQ(runUntilComplete(db->transaction([&](Tx& tx) { return orders().appendKey(tx, CivilDate{2030, 1, 1}, std::nullopt); })),
              128);
    EXPECT_THROW(runUntilComplete(orders().moveBetween(d, std::nullopt, {TaskType::task, a}, OrderRef{TaskType::task, b},
                                                       OrderRef{TaskType::task, Uuid::generate()})),
                 ArgumentError);
}

// A key after an entry that lands on or beyond the entry that follows it (a key three above
// leaves no room), after another day's entry, or a failure for an entry the day does not hold.
TEST_F(TaskDaoTest, KeyAfterAnEntryStaysBeforeTheNextOne) {
    const CivilDate d{2025, 6, 4};
    const Uuid a = add("a", wallDate(d), 1000);
    const Uuid b = add("b", wallDate(d), 1003);
    const Uuid c = add("c", wallDate(d), 5000);
    add("other day", wallDate({2025, 6, 5}), 1001);
    const auto keyAfter = [&](const Uuid& u) {
        return runUntilComplete(db->transaction([&](Tx& tx) { return orders().keyAfter(tx, d, std::nullopt, {TaskType::task, u}); }));
    };
    EXPECT_EQ(keyAfter(b), 3001);
    EXPECT_EQ(keyAfter(c), 5000 + 1024);
    EXPECT_EQ(keyAfter(Uuid::generate()), 5000 + 1024) << "an entry not of the day: after the last";
    const std::int64_t between = keyAfter(a);
    const auto list = runUntilComplete(orders().taskWrappersOfDate(d, std::nullopt));
    EXPECT_EQ(contents(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_GT(list[1].seq(), 1'000'000) << "renumbered";
    EXPECT_LT(list[0].seq(), between);
    EXPECT_LT(between, list[1].seq());
}

// An existing order row replaced (new uuid, lost created_at) instead of updated.
TEST_F(TaskDaoTest, UpsertOrderUpdatesTheExistingRow) {
    const Uuid t = add("t", wallDate({2025, 6, 3}), 5);
    const auto before = runUntilComplete(db->run([&](Tx& tx) { return db->globalOrders().select(tx); }));
    runUntilComplete(db->run([&](Tx& tx) { orders().upsertOrder(tx, TaskType::task, t, 77); }));
    const auto rows = runUntilComplete(db->run([&](Tx& tx) { return db->globalOrders().select(tx); }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uuid, before[0].uuid);
    EXPECT_EQ(rows[0].createdAt, before[0].createdAt);
    EXPECT_EQ(rows[0].seq, 77);
    EXPECT_THROW(runUntilComplete(db->run([&](Tx& tx) { orders().insertOrder(tx, TaskType::task, t, 1); })), SqliteError);
}

// Sub-tasks below the first level left behind by deletion, restoring or deletion for ever, or
// order rows left without their task.
TEST_F(TaskDaoTest, DeletionRestoreAndPurgeReachEveryDepth) {
    test::FakeClockScope clock;
    const DateTime d = wallDate({2025, 6, 4});
    const Uuid root = add("root", d, 1);
    const Uuid child = add("child", d, 2, {.parentId = root});
    const Uuid grandchild = add("grandchild", d, 3, {.parentId = child});
    const Uuid other = add("other", d, 4);
    runUntilComplete(dao().softDeleteTask(root));
    EXPECT_TRUE(get(root).deleted && get(child).deleted && get(grandchild).deleted);
    EXPECT_FALSE(get(other).deleted);
    EXPECT_EQ(get(grandchild).sync.syncStatus, SyncStatus::pending);
    EXPECT_EQ(day(CivilDate{2025, 6, 4}), (std::vector<std::string>{"other"}));
    EXPECT_EQ(day(CivilDate{2025, 6, 4}, std::nullopt, true).size(), 4u);
    runUntilComplete(dao().restoreTask(root));
    EXPECT_FALSE(get(root).deleted || get(child).deleted || get(grandchild).deleted);

    const auto watched = [&](const Uuid& parent) {
        std::vector<std::string> out;
        auto s = dao().watchSubTasks(parent);
        auto sub = s.listen([&](const std::vector<TaskWrapper>& l) { out = contents(l); });
        EventLoop::instance().runUntilIdle();
        return out;
    };
    EXPECT_EQ(watched(root), (std::vector<std::string>{"child"}));
    EXPECT_EQ(watched(child), (std::vector<std::string>{"grandchild"}));

    runUntilComplete(dao().deleteForever(root));
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 1);
    EXPECT_EQ(runUntilComplete(orders().deleteOrphanOrders()), 0);

    // Purge: old trashed tasks go with their order rows; a sub-task still in use becomes
    // top-level.
    const Uuid parent = add("parent", d, 5);
    const Uuid kept = add("kept child", d, 6, {.parentId = parent});
    runUntilComplete(dao().softDeleteTask(parent));
    runUntilComplete(dao().restoreTask(kept));
    clock.clock().advance(std::chrono::hours(24));
    EXPECT_EQ(runUntilComplete(dao().purgeDeletedTasks(nowEpochMs())), 1);
    EXPECT_EQ(get(kept).link.parentId, std::nullopt);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 2);
    EXPECT_EQ(runUntilComplete(dao().purgeDeletedTasks(nowEpochMs())), 0);
}

// A large trash purge failing on SQLite's bound-parameter limit.
TEST_F(TaskDaoTest, PurgeOfManyTasksIsCutIntoStatements) {
    test::FakeClockScope clock;
    std::vector<TaskModel> many(1300, TaskModel::create(std::nullopt, {.content = "old"}));
    const auto uuids = runUntilComplete(dao().insertTasks(many));
    ASSERT_EQ(uuids.size(), 1300u);
    EXPECT_NE(uuids.front(), uuids.back());
    runUntilComplete(dao().softDeleteTasks(uuids));
    clock.clock().advance(std::chrono::hours(1));
    EXPECT_EQ(runUntilComplete(dao().purgeDeletedTasks(nowEpochMs())), 1300);
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks") + count("SELECT count(*) FROM global_orders"), 0);
}

// A parent link that makes a task its own ancestor, hiding the whole branch.
TEST_F(TaskDaoTest, SetParentRefusesCycles) {
    const Uuid a = add("a", std::nullopt, 1);
    const Uuid b = add("b", std::nullopt, 2, {.parentId = a});
    EXPECT_THROW(runUntilComplete(dao().setParent(a, b)), ArgumentError);
    EXPECT_THROW(runUntilComplete(dao().setParent(a, a)), ArgumentError);
    exec("UPDATE independent_tasks SET sync_status = 'conflict'");
    runUntilComplete(dao().setParent(b, std::nullopt));
    EXPECT_EQ(get(b).link.parentId, std::nullopt);
    EXPECT_EQ(get(b).sync.syncStatus, SyncStatus::conflict);
    runUntilComplete(dao().setNotificationId(a, 9));
    EXPECT_EQ(get(a).notificationId, 9);
    EXPECT_EQ(get(a).sync.syncStatus, SyncStatus::conflict);
}

// Moved tasks that change their clock time, get a midnight start they never had, or keep a
// stale instant.
TEST_F(TaskDaoTest, MovingToAnotherDateKeepsClockTimesAndUntimedTasks) {
    const DateTime from = wallDate({2025, 3, 29});
    const Uuid floatingTimed = add("floating 08:00", from, 1, {.startTime = test::clockAt(8, 0)});
    const Uuid floatingDay = add("floating all day", from, 2);
    const Uuid berlin = add("Berlin 09:30", from, 3, {.startTime = test::clockAt(9, 30), .timezone = "Europe/Berlin"});
    const Uuid untimed = add("Berlin all day", from, 4, {.timezone = "Europe/Berlin"});
    const std::vector<Uuid> all{floatingTimed, floatingDay, berlin, untimed};
    runUntilComplete(dao().moveTasksToDate(all, TaskModel::create(wallDate({2025, 3, 30})), "Asia/Shanghai"));

    EXPECT_EQ(day(CivilDate{2025, 3, 30}, "Europe/Berlin").size(), 4u);
    EXPECT_EQ(get(floatingTimed).scheduledTs, test::utcMs(2025, 3, 30, 0));      // 08:00 here
    EXPECT_EQ(get(floatingDay).scheduledTs, test::utcMs(2025, 3, 29, 16));       // midnight here
    EXPECT_EQ(get(berlin).scheduledTs, test::utcMs(2025, 3, 30, 7, 30));         // 09:30 summer time
    EXPECT_EQ(get(berlin).startTime, wallDateTime({{2025, 3, 30}, 9, 30, 0, 0}));
    EXPECT_EQ(get(untimed).scheduledTs, 0);
    EXPECT_EQ(get(untimed).date, wallDate({2025, 3, 30}));
    EXPECT_EQ(get(untimed).startTime, std::nullopt);

    runUntilComplete(dao().moveTasksToDate(all, TaskModel::create(std::nullopt), std::nullopt));
    EXPECT_EQ(day(std::nullopt).size(), 4u);
    for (const Uuid& u : all) {
        EXPECT_EQ(get(u).scheduledTs, 0);
        EXPECT_EQ(get(u).date, std::nullopt);
    }
    EXPECT_EQ(get(berlin).startTime, wallDateTime({{0, 1, 1}, 9, 30, 0, 0}));
}

// Plan tasks of a day deleted without their sub-tasks, or user tasks of the day deleted too.
TEST_F(TaskDaoTest, SoftDeletePlanTasksOfDate) {
    const Uuid plan = Uuid::generate();
    const Uuid planTask = add("plan task", wallDate({2025, 6, 5}), 1, {.planPk = plan});
    const Uuid sub = add("sub on another day", wallDate({2025, 6, 6}), 2, {.parentId = planTask});
    const Uuid user = add("user task", wallDate({2025, 6, 5}), 3);
    runUntilComplete(dao().softDeletePlanTasksOfDate(CivilDate{2025, 6, 5}, std::nullopt));
    EXPECT_TRUE(get(planTask).deleted);
    EXPECT_TRUE(get(sub).deleted);
    EXPECT_FALSE(get(user).deleted);
}

// Wildcards in a keyword matching everything, a tag matching inside another tag, or rows
// skipped or repeated between pages when keys tie.
TEST_F(TaskDaoTest, SearchIsLiteralMatchesWholeTagsAndPagesWithoutGaps) {
    add("100% done", std::nullopt, 1, {.tag = {"work"}});
    add("1000 done", std::nullopt, 2, {.tag = {"homework"}});
    add("a_b", std::nullopt, 3, {.tag = {"work", "home"}});
    add("axb", std::nullopt, 4);
    SearchModel f;
    f.keyword = " 100% ";
    EXPECT_EQ(contents(runUntilComplete(dao().searchTasks(std::nullopt, f))), (std::vector<std::string>{"100% done"}));
    f.keyword = "a_b";
    EXPECT_EQ(contents(runUntilComplete(dao().searchTasks(std::nullopt, f))), (std::vector<std::string>{"a_b"}));
    f.keyword.reset();
    f.tags = OrderedSet<std::string>{"WORK"};
    EXPECT_EQ(contents(runUntilComplete(dao().searchTasks(std::nullopt, f))),
              (std::vector<std::string>{"100% done", "a_b"}));

    // 45 tasks with the same start and key: three pages, each task once.
    for (int i = 0; i < 45; ++i) add("tie " + std::to_string(i), std::nullopt, 7, {.tag = {"tie"}});
    f.tags = OrderedSet<std::string>{"tie"};
    std::set<Uuid> seen;
    std::optional<SearchCursor> cursor;
    std::vector<std::size_t> pages;
    while (true) {
        const auto page = runUntilComplete(dao().searchTasks(cursor, f));
        pages.push_back(page.size());
        for (const auto& w : page) EXPECT_TRUE(seen.insert(w.uuid()).second);
        if (page.size() < TaskDao::kSearchPageSize) break;
        cursor = TaskDao::cursorAfter(page.back().asTask()->task);
    }
    EXPECT_EQ(pages, (std::vector<std::size_t>{20, 20, 5}));
    EXPECT_EQ(seen.size(), 45u);
}

// One row with another device's zone name or a damaged column emptying the whole list.
TEST_F(TaskDaoTest, UnreadableRowsAreSkippedAndLogged) {
    const DateTime d = wallDate({2025, 6, 7});
    add("good", d, 1);
    const Uuid badZone = add("bad zone", d, 2, {.startTime = test::clockAt(9, 0), .timezone = "Europe/Berlin"});
    const Uuid badAssign = add("bad assign", d, 3);
    exec("UPDATE independent_tasks SET timezone = 'Mars/Olympus', start_at_utc = ? WHERE uuid = ?",
         {test::utcMs(2025, 6, 7, 3), uuidValue(badZone)});
    exec("UPDATE independent_tasks SET assign = 'not json' WHERE uuid = ?", {uuidValue(badAssign)});
    Logger::instance().clearRecent();
    EXPECT_EQ(day(CivilDate{2025, 6, 7}), (std::vector<std::string>{"good"}));
    std::size_t warnings = 0;
    for (const auto& e : Logger::instance().recent())
        if (e.message == "Skipped a row of independent_tasks that cannot be read") ++warnings;
    EXPECT_EQ(warnings, 2u);
    EXPECT_THROW(runUntilComplete(dao().getTask(badAssign)), FormatError);
}

// Dates of the calendar taken from deleted tasks, or a date that does not read failing the call.
TEST_F(TaskDaoTest, EarliestDateAndDatesOfARange) {
    add("floating", wallDate({2024, 3, 5}), 1);
    add("absolute", wallDate({2024, 3, 4}), 2, {.startTime = test::clockAt(23, 30), .timezone = "Asia/Shanghai"});
    const Uuid gone = add("deleted", wallDate({2024, 3, 1}), 3);
    runUntilComplete(dao().softDeleteTask(gone));
    exec("INSERT INTO independent_tasks (uuid, timezone, time_type, start_at_utc, local_date, local_time, seq, content, "
         "assign, tags_joined, done, deleted, updated_at, created_at) VALUES (randomblob(16), '', 'floating', 0, "
         "'20x4-01-01', '', 0, 'damaged', '{}', '', 0, 0, 0, 0)");
    EXPECT_EQ(runUntilComplete(orders().earliestTaskDate(std::nullopt)), (CivilDate{2024, 3, 4}));
    EXPECT_EQ(runUntilComplete(orders().earliestTaskDate(std::string("UTC"))), (CivilDate{2024, 3, 4}));
    EXPECT_EQ(runUntilComplete(orders().taskDatesFrom(CivilDate{2024, 3, 4}, CivilDate{2024, 3, 5}, std::nullopt)),
              (std::set<CivilDate>{{2024, 3, 4}}));
    EXPECT_EQ(runUntilComplete(orders().taskDatesFrom(CivilDate{2024, 3, 4}, CivilDate{2024, 3, 4}, std::nullopt)),
              std::set<CivilDate>{});
    EXPECT_EQ(runUntilComplete(orders().taskDatesFrom(CivilDate{2024, 1, 1}, std::nullopt, std::nullopt)),
              (std::set<CivilDate>{{2024, 3, 4}, {2024, 3, 5}}));
}
