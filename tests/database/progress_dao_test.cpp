// Progress accounts in a real database file: bookings with their log rows, the figures each
// reason moves, the task side skipping accounts that are gone, and the log reads.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "database/progress_rows.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

class ProgressDaoTest : public ::testing::Test {
protected:
    // Writes the account as it is, bypassing the limit and key rules under test elsewhere.
    Uuid store(ProgressDebtModel a) {
        auto body = [this, a](Tx& tx) {
            const TaskProgressSituationsCompanion c = progressInsertCompanion(a);
            db->taskProgressSituations().insert(tx, c);
            return c.uuid.value();
        };
        return runUntilComplete(db->run(std::move(body)));
    }
    Uuid storeTimeAccount(Duration balance = 0s) {
        ProgressDebtModel a = ProgressDebtModel::create("time", ProgressDebtMode::time, true, 1025);
        a.duration = balance;
        return store(a);
    }
    ProgressDebtModel get(const Uuid& u) { return runUntilComplete(dao().getProgress(u)).value(); }
    std::vector<TaskPgrLogModel> logs(const Uuid& u) { return runUntilComplete(dao().logsOfAccount(u)); }
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
    }
    void exec(const std::string& sql) {
        runUntilComplete(db->run([sql](Tx& tx) { tx.execute(sql); }));
    }
    ProgressDao& dao() { return db->progressDao(); }

    std::filesystem::path path = test::newDatabasePath("progress");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// A planned booking that moves the balance, loses the millisecond scale, or writes no log row.
TEST_F(ProgressDaoTest, PlannedThirtyMinutesRaisesOnlyTheTotalsAndLogsOnce) {
    const Uuid id = storeTimeAccount(1h);
    exec("UPDATE task_progress_situations SET sync_status = 'applied'");
    const ProgressBookingFlags f = bookingFlagsFor(ProgressLogReason::planned);
    runUntilComplete(dao().applyDelta({.progressId = id,
                                       .reason = ProgressLogReason::planned,
                                       .changeTotals = f.changeTotals,
                                       .changeBalance = f.changeBalance,
                                       .delta = {.durationDelta = 30min, .timesDelta = 1}}));
    const ProgressDebtModel a = get(id);
    EXPECT_EQ(a.durationSum, 1800000);
    EXPECT_EQ(a.timesSum, 1);
    EXPECT_EQ(a.duration, 1h);
    EXPECT_EQ(a.times, 0);
    EXPECT_EQ(a.sync.syncStatus, SyncStatus::pending);
    const auto entries = logs(id);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].delta4duration, 30min);
    EXPECT_EQ(entries[0].delta4times, 1);
    EXPECT_EQ(entries[0].reason, ProgressLogReason::planned);
    EXPECT_FALSE(entries[0].delta4int.has_value());
    EXPECT_EQ(count("SELECT delta4duration FROM task_progress_logs"), 1800000);
}

// Integer and real deltas mixed up, an absent balance made present by a booking without that
// delta, or a flag that lets a delta through to the figure it should keep away from.
TEST_F(ProgressDaoTest, FlagsAndAbsentAmountsDecideWhatEachBookingMoves) {
    ProgressDebtModel custom = ProgressDebtModel::create("custom", ProgressDebtMode::customInt, true, 1025);
    const Uuid id = store(custom);

    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust,
                                       .delta = {.intDelta = 5}}));
    ProgressDebtModel a = get(id);
    EXPECT_EQ(a.intValue, 5);
    EXPECT_EQ(a.intSum, 5);
    EXPECT_FALSE(a.floatValue.has_value());
    EXPECT_EQ(a.floatSum, 0.0);

    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust,
                                       .delta = {.floatDelta = 0.25, .timesDelta = 2}}));
    a = get(id);
    EXPECT_EQ(a.intValue, 5);
    EXPECT_EQ(a.floatValue, 0.25);
    EXPECT_EQ(a.floatSum, 0.25);
    EXPECT_EQ(a.times, 2);

    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::transfer,
                                       .changeTotals = false, .changeBalance = true,
                                       .delta = {.intDelta = -8}}));
    a = get(id);
    EXPECT_EQ(a.intValue, -3);
    EXPECT_EQ(a.intSum, 5);

    const auto entries = logs(id);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].delta4int, 5);
    EXPECT_FALSE(entries[2].delta4float.has_value());
    EXPECT_EQ(entries[1].delta4float, 0.25);
    EXPECT_FALSE(entries[1].delta4int.has_value());
}

// A booking whose deltas are all zero skipped, or a booking against a missing account that
// writes its log row anyway (or passes silently).
TEST_F(ProgressDaoTest, ZeroBookingsLogAndUnknownAccountsFailWithoutWriting) {
    const Uuid id = storeTimeAccount();
    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust}));
    EXPECT_EQ(logs(id).size(), 1u);

    const Uuid unknown = Uuid::generate();
    EXPECT_THROW(runUntilComplete(dao().applyDelta(
                     {.progressId = unknown, .reason = ProgressLogReason::manualAdjust, .delta = {.timesDelta = 1}})),
                 StateError);
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_logs"), 1);
}

// A figure wrapping around at the 64-bit limit instead of the booking being refused whole.
TEST_F(ProgressDaoTest, FiguresThatWouldOverflowRefuseTheBooking) {
    ProgressDebtModel a = ProgressDebtModel::create("count", ProgressDebtMode::count, true, 1025);
    a.timesSum = INT64_MAX;
    const Uuid id = store(a);
    EXPECT_THROW(runUntilComplete(dao().applyDelta(
                     {.progressId = id, .reason = ProgressLogReason::manualAdjust, .delta = {.timesDelta = 1}})),
                 ArgumentError);
    EXPECT_EQ(get(id).times, 0);
    EXPECT_EQ(logs(id).size(), 0u);
}

// A task whose account was deleted elsewhere failing its own operation, or the skip hiding a
// booking against an account that does exist.
TEST_F(ProgressDaoTest, TaskSideBookingsSkipAccountsThatAreGone) {
    const Uuid id = storeTimeAccount();
    TaskModel linked = TaskModel::create(std::nullopt, {.content = "read", .progressId = id});
    linked.style = StyleModel{};
    linked.style->timeTaken = 20min;
    TaskModel dangling = TaskModel::create(std::nullopt, {.content = "gone", .progressId = Uuid::generate()});
    TaskModel unlinked = TaskModel::create(std::nullopt, {.content = "free"});

    auto body = [&](Tx& tx) {
        EXPECT_TRUE(dao().applyTaskTimeToProgress(tx, linked, -1, ProgressLogReason::taskDeleted).has_value());
        EXPECT_FALSE(dao().applyTaskTimeToProgress(tx, dangling, -1, ProgressLogReason::taskDeleted).has_value());
        EXPECT_FALSE(dao().applyTaskTimeToProgress(tx, unlinked, 1, ProgressLogReason::proposed).has_value());
    };
    runUntilComplete(db->transaction(body));
    const ProgressDebtModel a = get(id);
    EXPECT_EQ(a.duration, -20min);
    EXPECT_EQ(a.durationSum, -1200000);
    EXPECT_EQ(a.times, -1);
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_logs"), 1);
}
