// The daily jobs: each does its work once per day (24 hours for the purges, the zone's calendar
// date for the yesterday check), never before the day start, counts the calendar day before
// (also next to a DST change) and is started again by the entry point when the day changes.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/daily_jobs.hpp"
#include "app/logical_day.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

WallTime utcWall(int y, int mo, int d, int h, int mi = 0) {
    return WallTime(Duration(DateTime::utc(y, mo, d, h, mi).microsecondsSinceEpoch()));
}

Task<void> awaitStored(Future<void> written) { co_await written; }
void settle(Future<void> written) { runUntilComplete(awaitStored(std::move(written))); }

class DailyJobsTest : public ::testing::Test {
protected:
    void insertTask(CivilDate day, bool done = false, bool deleted = false) {
        TaskCreation c;
        c.content = "task of " + formatDate(day);
        TaskModel t = TaskModel::create(wallDate(day), std::move(c));
        t.done = done;
        t.deleted = deleted;
        runUntilComplete(db->taskDao().insertTask(t));
    }
    std::int64_t count(const std::string& sql) {
        auto body = [sql](Tx& tx) {
            std::int64_t n = 0;
            tx.query(sql, {}, [&](const ResultRow& r) { n = r.cellAt(0).integer; });
            return n;
        };
        return runUntilComplete(db->run(std::move(body)));
    }
    std::int64_t nowMs() const { return DateTime::now().millisecondsSinceEpoch(); }

    test::FakeClockScope clock{utcWall(2026, 6, 10, 12)};
    std::filesystem::path dir = test::freshDir("dailyjobs");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir / "prefs.json");
};

}  // namespace

// The 24-hour guard of both purges: a run just under 24 hours after the last one must not purge,
// one 24 h and 1 ms after must, and a retention of 0 (or less) must neither run nor write its key.
TEST_F(DailyJobsTest, PurgesRunOnceInTwentyFourHours) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> lastRunAgoMs;
        std::int64_t retentionDays;
        bool runs;
    };
    const Case cases[] = {
        {"never ran", std::nullopt, 30, true},
        {"ran 24 h and 1 ms ago", 86'400'001, 30, true},
        {"ran exactly 24 h ago", 86'400'000, 30, true},
        {"ran 1 ms short of 24 h ago", 86'399'999, 30, false},
        {"ran an hour ago", 3'600'000, 30, false},
        {"switched off", std::nullopt, 0, false},
        {"negative retention", 86'400'001, -1, false},
    };
    for (const Case& c : cases) {
        for (const std::string_view key : {TrashCleanup::kLastRunKey, ProgressLogCleanup::kLastRunKey}) {
            SCOPED_TRACE(std::string(c.what) + " / " + std::string(key));
            settle(c.lastRunAgoMs ? store->setInt(key, nowMs() - *c.lastRunAgoMs) : store->remove(key));
            const std::optional<std::int64_t> before = store->getInt(key);
            if (key == TrashCleanup::kLastRunKey) runUntilComplete(TrashCleanup(*db, store, c.retentionDays).run());
            else runUntilComplete(ProgressLogCleanup(*db, store, c.retentionDays).run());
            if (c.runs) EXPECT_EQ(store->getInt(key), nowMs());
            else EXPECT_EQ(store->getInt(key), before);
        }
    }
}

// The trash purge takes only rows deleted before the retention, with their orders; orphan orders
// go and the sync flag is set only when something was purged, while the run is stored anyway.
TEST_F(DailyJobsTest, TrashPurgeTakesOldDeletedRowsAndFlagsSync) {
    insertTask({2026, 6, 1}, false, true);  // deleted, old below
    insertTask({2026, 6, 2}, false, true);  // deleted, recent
    insertTask({2026, 6, 3});               // live, old below
    const std::int64_t old = nowMs() - 31 * 86'400'000LL;
    auto age = [old](Tx& tx) {
        const SqlValue at[] = {SqlValue(old)};
        tx.execute("UPDATE independent_tasks SET updated_at = ? WHERE local_date <> '2026-06-02'", at);
    };
    runUntilComplete(db->run(std::move(age)));

    TrashCleanup nothingOldEnough(*db, store, 60);
    EXPECT_EQ(runUntilComplete(nothingOldEnough.run()), 0);
    EXPECT_EQ(store->getInt(TrashCleanup::kLastRunKey), nowMs());
    EXPECT_FALSE(store->getBool(TrashCleanup::kReportDeletedKey));

    settle(store->remove(TrashCleanup::kLastRunKey));
    EXPECT_EQ(runUntilComplete(TrashCleanup(*db, store, 30).run()), 1);
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 2);
    EXPECT_EQ(store->getBool(TrashCleanup::kReportDeletedKey), true);
}

// The yesterday check: after the day start only, once per calendar date of the zone whatever
// the offset from UTC, and over the calendar day before (a 23-hour day must not make it the
// day before that).
TEST_F(DailyJobsTest, YesterdayCheckOncePerZoneDate) {
    struct Case {
        const char* what;
        const char* zone;
        WallTime now;
        std::optional<int> dayStartHour;          // none: the default 06:00
        std::optional<WallTime> lastCheck;        // stored stamp
        std::optional<std::int64_t> expected;     // none: the check does not run
    };
    // Undone tasks: 2 on 7 March, 1 on 8 March (New York's 23-hour day), 3 on 9 January.
    for (int i = 0; i < 2; ++i) insertTask({2026, 3, 7});
    insertTask({2026, 3, 8});
    insertTask({2026, 3, 8}, true);  // done: never counted
    for (int i = 0; i < 3; ++i) insertTask({2026, 1, 9});
    const Case cases[] = {
        {"before the day start", "Asia/Tokyo", utcWall(2026, 1, 9, 20), std::nullopt, std::nullopt, std::nullopt},
        {"after the day start, first time", "Asia/Tokyo", utcWall(2026, 1, 9, 22), std::nullopt, std::nullopt, 3},
        {"again the same zone date, other UTC date", "Pacific/Auckland", utcWall(2026, 1, 10, 7), std::nullopt,
         utcWall(2026, 1, 9, 19), std::nullopt},
        {"stamp of the zone date before, same UTC date", "Pacific/Auckland", utcWall(2026, 1, 9, 18),
         std::nullopt, utcWall(2026, 1, 9, 10), 3},
        {"just after midnight after the 23-hour day", "America/New_York", utcWall(2026, 3, 9, 4, 30), 0,
         std::nullopt, 1},
        {"damaged stamp runs", "Asia/Tokyo", utcWall(2026, 1, 9, 22), std::nullopt, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.clock().setNow(c.now);
        SettingsModel settings;
        settings.timezone = c.zone;
        if (c.dayStartHour) settings.dayStartTime = timeOfDay(*c.dayStartHour, 0);
        const std::string_view key = YesterdayTasksCheck::kLastCheckKey;
        if (c.lastCheck) settle(store->setString(key, DateTime::fromWallTime(*c.lastCheck, true).toIso8601()));
        else if (std::string_view(c.what).starts_with("damaged")) settle(store->setString(key, "yesterday"));
        else settle(store->remove(key));
        const auto before = store->getString(YesterdayTasksCheck::kLastCheckKey);
        EXPECT_EQ(runUntilComplete(YesterdayTasksCheck(*db, store, settings).run()), c.expected);
        // A count is not yet shown: the day stays unchecked until noteShown.
        EXPECT_EQ(store->getString(YesterdayTasksCheck::kLastCheckKey), before);
        if (c.expected) {
            runUntilComplete(YesterdayTasksCheck::noteShown(store));
            const auto stamp = DateTime::tryParse(store->getString(YesterdayTasksCheck::kLastCheckKey).value_or(""));
            ASSERT_TRUE(stamp);
            EXPECT_EQ(stamp->microsecondsSinceEpoch(), DateTime::now().microsecondsSinceEpoch());
            EXPECT_EQ(runUntilComplete(YesterdayTasksCheck(*db, store, settings).run()), std::nullopt);
        }
    }
}

// The entry point: the count of the first start reaches the provider; a start that finds the check
// done keeps it; when the day start passes while the program runs, the jobs run again for the
// new day (and the purges, 24 hours later, too).
TEST_F(DailyJobsTest, EntryPointSetsTheCountAndRepeatsOnANewDay) {
    clock.clock().setNow(utcWall(2026, 6, 10, 7));  // 07:00 UTC
    insertTask({2026, 6, 9});
    insertTask({2026, 6, 10});
    insertTask({2026, 6, 10});
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store),
                         settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                         loggerProvider.overrideWithValue(&Logger::instance()),
                         databaseProvider.overrideWithValue(db.get())});
    std::vector<std::optional<std::int64_t>> counts;
    auto seen = c.listen(yesterdayUncompletedCountProvider,
                         [&](const auto&, const std::optional<std::int64_t>& n) { counts.push_back(n); });
    ProviderSubscription jobs = startDailyJobs(c);
    ASSERT_TRUE(test::spinUntil([&] { return !counts.empty(); }));
    EXPECT_EQ(counts, (std::vector<std::optional<std::int64_t>>{1}));
    const std::int64_t firstPurge = store->getInt(TrashCleanup::kLastRunKey).value_or(-1);
    EXPECT_EQ(firstPurge, nowMs());

    // Not shown yet (no My Day): a second start the same day counts again, so the notice is not
    // lost for the day.
    c.notifier(yesterdayUncompletedCountProvider).set(std::nullopt);
    ProviderSubscription notShown = startDailyJobs(c);
    ASSERT_TRUE(test::spinUntil([&] { return c.read(yesterdayUncompletedCountProvider) == 1; }));

    // My Day has shown it; a further start the same day finds the check done and changes nothing.
    c.notifier(yesterdayUncompletedCountProvider).taken();
    ASSERT_TRUE(test::spinUntil([&] { return store->getString(YesterdayTasksCheck::kLastCheckKey).has_value(); }));
    ProviderSubscription again = startDailyJobs(c);
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(c.read(yesterdayUncompletedCountProvider), std::nullopt);

    // The next day start (06:00 UTC on 11 June): the check counts 10 June.
    clock.clock().advance(23h + 1min);
    ASSERT_TRUE(test::spinUntil([&] { return c.read(yesterdayUncompletedCountProvider) == 2; }));
    EXPECT_EQ(c.read(dayClockProvider).logicalToday, (CivilDate{2026, 6, 11}));
    EXPECT_EQ(store->getInt(TrashCleanup::kLastRunKey), firstPurge);  // 23 hours later: not yet
}
