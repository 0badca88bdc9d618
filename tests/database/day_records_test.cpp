// Day marks (events_in_day) and plan states (plan_state_in_days) in a real database file: the
// start of the inference window in a zone across DST, the day row's life, and the states of a
// date stored and read back with their plans.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/events_in_day_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_rows.hpp"
#include "database/plan_state_dao.hpp"
#include "db_fixture.hpp"
#include "platform/clock.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;

namespace {

WallTime dayRecordsWall(int y, int mo, int d, int h = 0, int mi = 0) {
    return WallTime(std::chrono::milliseconds(test::utcMs(y, mo, d, h, mi)));
}

class DayRecordsTest : public ::testing::Test {
protected:
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }
    std::vector<std::string> cli(const std::string& sql) { return test::sqliteCliLines(path, sql); }
    void markUpdated(const std::string& date, const std::string& zone = "") {
        exec("INSERT INTO events_in_day (uuid, date, timezone, plan_is_updated, updated_at, created_at) VALUES "
             "(randomblob(16), ?, ?, 1, 0, 0)",
             {date, zone});
    }
    Uuid addPlan(const std::string& desc, std::int64_t seq) {
        Plan p;
        p.model.desc = desc;
        p.seq = seq;
        return runUntilComplete(db->planDao().insert(p));
    }
    Plan plan(const Uuid& u) { return *runUntilComplete(db->planDao().getByUuid(u)); }
    EventsInDayDao& days() { return db->eventsInDayDao(); }
    PlanStateDao& states() { return db->planStateDao(); }

    std::filesystem::path path = test::newDatabasePath("day_records");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// A window that starts 24 hours after a midnight (an hour off across DST), that reaches back more
// than three calendar days, or that a day mark of another zone or before the cut-over moves.
TEST_F(DayRecordsTest, InferenceWindowStartsAfterTheLatestUpdatedDayInCalendarDays) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> marks;  // date, zone
        WallTime now;
        std::optional<std::string> zone;
        std::int64_t expectedUtcMs;
    };
    const std::vector<Case> cases = {
        {"no mark: now", {}, dayRecordsWall(2026, 3, 10, 8), "Europe/Berlin", test::utcMs(2026, 3, 10, 8)},
        {"mark before the cut-over: now", {{"2026-02-28", ""}}, dayRecordsWall(2026, 3, 2, 8), "Europe/Berlin",
         test::utcMs(2026, 3, 2, 8)},
        {"mark on the cut-over: next midnight", {{"2026-03-01", ""}}, dayRecordsWall(2026, 3, 2, 8),
         "Europe/Berlin", test::utcMs(2026, 3, 1, 23)},
        {"latest mark wins", {{"2026-03-01", ""}, {"2026-03-05", ""}, {"2026-03-03", ""}},
         dayRecordsWall(2026, 3, 6, 8), "Europe/Berlin", test::utcMs(2026, 3, 5, 23)},
        {"midnight after the spring switch is 22:00Z", {{"2026-03-29", ""}}, dayRecordsWall(2026, 3, 30, 12),
         "Europe/Berlin", test::utcMs(2026, 3, 29, 22)},
        {"three calendar days back keep the wall time across DST", {{"2026-03-01", ""}},
         dayRecordsWall(2026, 3, 31, 10), "Europe/Berlin", test::utcMs(2026, 3, 28, 11)},
        {"a mark of another zone is invisible", {{"2026-03-09", "Asia/Tokyo"}}, dayRecordsWall(2026, 3, 10, 8),
         "Europe/Berlin", test::utcMs(2026, 3, 10, 8)},
        {"an unreadable mark: now", {{"2026-13-45", ""}}, dayRecordsWall(2026, 3, 10, 8), "Europe/Berlin",
         test::utcMs(2026, 3, 10, 8)},
        {"no zone: now", {{"2026-03-09", ""}}, dayRecordsWall(2026, 3, 10, 8), std::nullopt,
         test::utcMs(2026, 3, 10, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM events_in_day");
        for (const auto& [date, zone] : c.marks) markUpdated(date, zone);
        test::FakeClockScope clock(c.now);
        const DateTime start = runUntilComplete(days().startFrom(c.zone));
        EXPECT_EQ(start.millisecondsSinceEpoch(), c.expectedUtcMs);
        EXPECT_EQ(start.isUtc(), c.zone.has_value());
    }
    EXPECT_THROW(runUntilComplete(days().startFrom(std::string("Mars/Olympus"))), ArgumentError);
}

// A second row for the same date, a mark that touches updated_at or other dates, or a reset
// that misses later dates or reaches earlier ones.
TEST_F(DayRecordsTest, DayRowsAreMadeOnceMarkedAndResetFromADate) {
    const EventsInDayData first = runUntilComplete(days().getOrCreateDayRow(CivilDate{2026, 5, 10}));
    const EventsInDayData again = runUntilComplete(days().getOrCreateDayRow(CivilDate{2026, 5, 10}));
    EXPECT_EQ(first.uuid, again.uuid);
    EXPECT_FALSE(first.planIsUpdated);
    EXPECT_FALSE(first.timezone.has_value());
    EXPECT_EQ(first.syncStatus, SyncStatus::pending);
    EXPECT_TRUE(first.enableSync);
    EXPECT_THROW(runUntilComplete(days().insertDayRow(CivilDate{2026, 5, 10})), std::exception);

    for (CivilDate d : {CivilDate{2026, 5, 9}, CivilDate{2026, 6, 1}}) {
        const auto row = runUntilComplete(days().getOrCreateDayRow(d));
        runUntilComplete(days().markPlansUpdated(row.uuid));
    }
    exec("UPDATE events_in_day SET updated_at = 5, sync_status = 'applied'");
    runUntilComplete(days().markPlansUpdated(first.uuid));
    const auto marked = *runUntilComplete(days().getDayRow(CivilDate{2026, 5, 10}));
    EXPECT_TRUE(marked.planIsUpdated);
    EXPECT_EQ(marked.updatedAt, 5);
    EXPECT_EQ(marked.syncStatus, SyncStatus::pending);

    runUntilComplete(days().resetPlansUpdatedFrom(CivilDate{2026, 5, 10}));
    EXPECT_EQ(cli("SELECT date || ':' || plan_is_updated || ':' || sync_status FROM events_in_day ORDER BY date"),
              (std::vector<std::string>{"2026-05-09:1:applied", "2026-05-10:0:pending", "2026-06-01:0:pending"}));
    EXPECT_EQ(cli("SELECT count(*) FROM events_in_day WHERE timezone <> ''"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(runUntilComplete(days().getAllDayRows()).size(), 3u);
    EXPECT_FALSE(runUntilComplete(days().getDayRow(CivilDate{2026, 5, 11})).has_value());
}

// A watched day row that does not follow its flag, or that another zone's row for the date
// shows.
TEST_F(DayRecordsTest, WatchedDayRowFollowsItsFlag) {
    markUpdated("2026-05-10", "Asia/Tokyo");
    std::vector<std::optional<bool>> seen;
    auto stream = days().watchDayRow(CivilDate{2026, 5, 10});
    auto sub = stream.listen([&](const std::optional<EventsInDayData>& row) {
        seen.push_back(row ? std::optional<bool>(row->planIsUpdated) : std::nullopt);
    });
    EventLoop::instance().runUntilIdle();
    const auto row = runUntilComplete(days().getOrCreateDayRow(CivilDate{2026, 5, 10}));
    EventLoop::instance().runUntilIdle();
    runUntilComplete(days().markPlansUpdated(row.uuid));
    EventLoop::instance().runUntilIdle();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), std::nullopt);
    EXPECT_EQ(seen.back(), std::optional<bool>(true));
}

// States stored under the wrong date, zone or plan, a repeated plan stored twice, a lost diff or
// flag, or states of deleted plans read back.
TEST_F(DayRecordsTest, StatesOfADateAreStoredOncePerPlanAndReadWithTheirPlans) {
    const Uuid a = addPlan("a", 200);
    const Uuid b = addPlan("b", 100);
    const Uuid gone = addPlan("gone", 300);
    PlanState outputs{PlanStatus::shouldOutput, std::nullopt, std::nullopt, 7, "x"};
    PlanState delayed{PlanStatus::shouldDelay, true, nlohmann::ordered_json{{"t", 1}}, 0, ""};
    PlanState handled;
    const CivilDate day{2026, 4, 2};
    runUntilComplete(states().saveStatesOfDate(day, {plan(a), plan(b), plan(gone), plan(a)},
                                               {outputs, handled, handled, delayed}));
    EXPECT_EQ(cli("SELECT date || '|' || timezone || '|' || status || '|' || need_del || '|' || ifnull(diff, 'NULL') "
                  "FROM plan_state_in_days ORDER BY status"),
              (std::vector<std::string>{"2026-04-02||0|0|NULL", "2026-04-02||0|0|NULL", "2026-04-02||2|1|{\"t\":1}"}));
    exec("UPDATE plan_infos SET deleted = 1 WHERE uuid = ?", {uuidValue(gone)});
    // A row of another zone for the same plan and date is not the application's.
    exec("INSERT INTO plan_state_in_days (plan_pk, date, timezone, status, need_del) VALUES (?, '2026-04-02', "
         "'Asia/Tokyo', 4, 0)",
         {uuidValue(b)});

    const DayPlanStates read = runUntilComplete(states().getStatesOfDate(day));
    ASSERT_EQ(read.plans.size(), 2u);
    ASSERT_EQ(read.states.size(), 2u);
    EXPECT_EQ(read.plans[0].uuid, b);
    EXPECT_EQ(read.plans[1].uuid, a);
    EXPECT_EQ(read.states[0], (PlanState{PlanStatus::beenHandled, false, std::nullopt, 0, ""}));
    EXPECT_EQ(read.states[1], (PlanState{PlanStatus::shouldDelay, true, nlohmann::ordered_json{{"t", 1}}, 0, ""}));
    EXPECT_TRUE(runUntilComplete(states().getStatesOfDate(CivilDate{2026, 4, 3})).plans.empty());

    runUntilComplete(states().deleteStatesOfDate(day));
    EXPECT_EQ(cli("SELECT timezone FROM plan_state_in_days"), (std::vector<std::string>{"Asia/Tokyo"}));
}

// Unequal lists that delete the date's states before failing, or a failed save that leaves the
// date without its earlier states.
TEST_F(DayRecordsTest, AFailedSaveKeepsTheEarlierStates) {
    const Uuid a = addPlan("a", 1);
    const Uuid b = addPlan("b", 2);
    const CivilDate day{2026, 4, 2};
    runUntilComplete(states().saveStatesOfDate(day, {plan(a)}, {PlanState{}}));
    try {
        runUntilComplete(states().saveStatesOfDate(day, {plan(a), plan(b), plan(b)}, {PlanState{}, PlanState{}}));
        FAIL() << "unequal lists were accepted";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "plans 和 stateList 长度必须一致");
    }
    EXPECT_EQ(runUntilComplete(states().getStatesOfDate(day)).plans.size(), 1u);
    // The insert fails after the old rows were removed; the whole save is rolled back.
    exec("CREATE TRIGGER refuse_delay_output BEFORE INSERT ON plan_state_in_days WHEN NEW.status = 3 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const PlanState refused{PlanStatus::delayOutput, std::nullopt, std::nullopt, 0, ""};
    EXPECT_ANY_THROW(runUntilComplete(states().saveStatesOfDate(day, {plan(b), plan(a)}, {PlanState{}, refused})));
    EXPECT_EQ(cli("SELECT count(*) FROM plan_state_in_days"), (std::vector<std::string>{"1"}));
}

// A stored status code that no status carries failing the whole date instead of leaving out its
// row.
TEST_F(DayRecordsTest, AnUnreadableStateRowIsLeftOut) {
    const Uuid a = addPlan("a", 1);
    const Uuid b = addPlan("b", 2);
    const CivilDate day{2026, 4, 2};
    runUntilComplete(states().saveStatesOfDate(day, {plan(a), plan(b)}, {PlanState{}, PlanState{}}));
    exec("UPDATE plan_state_in_days SET status = 99 WHERE plan_pk = ?", {uuidValue(a)});
    const DayPlanStates read = runUntilComplete(states().getStatesOfDate(day));
    ASSERT_EQ(read.plans.size(), 1u);
    EXPECT_EQ(read.plans[0].uuid, b);
}

// Effects judged wrongly: a handled state kept for an empty diff, or dropped for a code.
TEST(PlanStateEffect, EffectComesFromDeletionDiffOrCode) {
    struct Case {
        PlanState state;
        bool effect;
    };
    const std::vector<Case> cases = {
        {PlanState{}, false},
        {PlanState{PlanStatus::beenHandled, false, std::nullopt, 0, ""}, false},
        {PlanState{PlanStatus::beenHandled, std::nullopt, nlohmann::ordered_json::object(), 0, ""}, false},
        {PlanState{PlanStatus::beenHandled, std::nullopt, std::nullopt, 1, ""}, true},
        {PlanState{PlanStatus::beenHandled, true, std::nullopt, 0, ""}, true},
        {PlanState{PlanStatus::beenHandled, std::nullopt, nlohmann::ordered_json{{"k", 1}}, 0, ""}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].state.hasEffect(), cases[i].effect) << i;
}
