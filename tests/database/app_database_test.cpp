// The database object: lazy opening of a new file (version, journal mode, server rows), the
// documents directory, transactions that hold the connection while their body waits,
// savepoints, batches, and the change reports that committed work (and only that) delivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "database/app_database.hpp"
#include "database/database_errors.hpp"
#include "database/default_servers.hpp"
#include "database/migration.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/task_dao.hpp"
#include "db_fixture.hpp"
#include "platform/async.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_values.hpp"

using namespace ksv;

namespace {


ClippingItemsCompanion clipping(std::string content) {
    return ClippingItemsCompanion::insert({.uuid = Uuid::generate(), .content = std::move(content)});
}

std::int64_t count(AppDatabase& db, const std::string& table) {
    return runUntilComplete(db.run([&](Tx& tx) { return tx.connection().queryInteger("SELECT count(*) FROM " + table); }));
}

// Collects every delivered set of changes.
struct Reports {
    explicit Reports(AppDatabase& db) : sub(db.onTableUpdates([this](const TableUpdateSet& s) { sets.push_back(s); })) {}
    std::vector<TableUpdateSet> sets;
    Subscription sub;
};

// A file opened eagerly, created without its settings, seeded in another order or with times not
// from the clock.
TEST(AppDatabaseTest, NewFileIsMadeAtTheFirstStatementWithVersionWalAndServerRows) {
    test::FakeClockScope clock;
    const auto path = test::newDatabasePath("new");
    auto db = AppDatabase::forPath(path);
    EXPECT_EQ(databaseFilePath(), path);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<std::string> statements;
    db->setStatementObserver([&](std::string_view s) { statements.emplace_back(s); });

    const auto rows = runUntilComplete(db->run([&](Tx& tx) { return db->devices().select(tx, {}, {}, "id"); }));
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), "82\n");
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA journal_mode"), "wal\n");
    ASSERT_EQ(rows.size(), 3u);
    std::set<std::string> appIds;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(rows[i].identity, defaultServers()[i].identity);
        EXPECT_EQ(rows[i].name, defaultServers()[i].name);
        EXPECT_EQ(rows[i].createdAt, test::kFakeStartMs);
        EXPECT_EQ(rows[i].lastUploadAt, std::nullopt);
        EXPECT_EQ(Uuid::parse(rows[i].appId).toString(), rows[i].appId);
        appIds.insert(rows[i].appId);
    }
    EXPECT_EQ(rows[0].name, "Infer Server");
    EXPECT_EQ(rows[1].name, "Account Server");
    EXPECT_EQ(rows[2].name, "Sync Server");
    EXPECT_EQ(appIds.size(), 3u);
    // The settings come after the creation, outside its transaction, in their order.
    const std::vector<std::string> pragmas(kConnectionPragmas.begin(), kConnectionPragmas.end());
    auto commit = std::find(statements.begin(), statements.end(), "COMMIT");
    ASSERT_NE(commit, statements.end());
    ASSERT_GE(std::distance(commit + 1, statements.end()), static_cast<std::ptrdiff_t>(pragmas.size()));
    EXPECT_EQ(std::vector<std::string>(commit + 1, commit + 1 + static_cast<std::ptrdiff_t>(pragmas.size())), pragmas);
}

// A second open that creates, upgrades or rewrites the version again.
TEST(AppDatabaseTest, SecondOpenRunsOnlyTheVersionReadAndTheSettings) {
    const auto path = test::newDatabasePath("reopen");
    runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
    auto db = AppDatabase::forPath(path);
    std::vector<std::string> statements;
    db->setStatementObserver([&](std::string_view s) { statements.emplace_back(s); });
    runUntilComplete(db->run([](Tx&) {}));
    // The busy time-out first, so that a file another process holds makes the open wait.
    std::vector<std::string> expected{std::string(kBusyTimeoutPragma), "PRAGMA user_version;"};
    expected.insert(expected.end(), kConnectionPragmas.begin(), kConnectionPragmas.end());
    // Then only the account record's table, made if missing, and the connection's own triggers
    // that keep sync conflicts (no schema work).
    ASSERT_EQ(statements.size(), expected.size() + 11);
    EXPECT_EQ(std::vector<std::string>(statements.begin(), statements.begin() + expected.size()), expected);
    EXPECT_TRUE(statements[expected.size()].starts_with("CREATE TABLE IF NOT EXISTS sync_account ("));
    for (std::size_t i = expected.size() + 1; i < statements.size(); ++i)
        EXPECT_TRUE(statements[i].starts_with("CREATE TEMP TRIGGER IF NOT EXISTS keep_conflict_")) << statements[i];
    EXPECT_EQ(count(*db, "devices"), 3);
}

// Statements issued before the opening has finished opening the file twice, or running before it.
TEST(AppDatabaseTest, StatementsIssuedBeforeTheOpeningShareOneOpening) {
    const auto path = test::newDatabasePath("once");
    int opens = 0;
    AppDatabase db([&] {
        ++opens;
        return path;
    });
    std::vector<std::int64_t> counts;
    auto countDevices = [&](Tx& tx) { counts.push_back(tx.connection().queryInteger("SELECT count(*) FROM devices")); };
    Job first = start(db.run(countDevices));
    Job second = start(db.run(countDevices));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{3, 3}));
}

// Two instances of the process-wide database, or data-access objects made anew per read.
TEST(AppDatabaseTest, ProcessDatabaseAndItsDataAccessObjectsAreMadeOnce) {
    AppDatabase& a = appDatabase();
    EXPECT_EQ(&a, &appDatabase());
    EXPECT_EQ(&a.taskDao(), &appDatabase().taskDao());
    EXPECT_EQ(&a.taskDao().attachedDatabase(), &a);
    EXPECT_EQ(&a.taskDao().planInfos(), &a.planInfos());
    EXPECT_EQ(count(a, "devices"), 3);
    EXPECT_EQ(databaseFilePath(), std::filesystem::path(std::getenv("KESTROVA_DOCUMENTS_DIR")) / "kestrova.db");
}

// No configured documents directory leaving the database without a file; an unusable one
// reported as something else than the missing directory.
TEST(AppDatabaseTest, DocumentsDirectoryFallsBackToHomeAndIsMadeOrReportedMissing) {
    const std::string saved = std::getenv("KESTROVA_DOCUMENTS_DIR");
    const std::filesystem::path home = std::getenv("HOME");
    ::unsetenv("KESTROVA_DOCUMENTS_DIR");
    std::filesystem::remove_all(home / "Documents");
    {
        AppDatabase db(documentsDatabasePath);
        EXPECT_EQ(count(db, "devices"), 3);
        EXPECT_TRUE(std::filesystem::exists(home / "Documents" / "kestrova.db"));
    }
    // A documents directory that cannot exist: beneath a regular file.
    const auto blocker = test::freshDir("blocked") / "file";
    { std::ofstream(blocker) << "x"; }
    ::setenv("KESTROVA_DOCUMENTS_DIR", (blocker / "docs").c_str(), 1);
    {
        AppDatabase db(documentsDatabasePath);  // constructing touches nothing
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                count(db, "devices");
                ADD_FAILURE() << "opened";
            } catch (const MissingDirectoryError& e) {
                EXPECT_STREQ(e.what(), "Unable to get application documents directory");
            }
        }
    }
    ::setenv("KESTROVA_DOCUMENTS_DIR", saved.c_str(), 1);
}

// Truncating instead of flooring before the epoch.
TEST(AppDatabaseTest, NowEpochMsRoundsTowardsNegativeInfinity) {
    test::FakeClockScope clock(WallTime(std::chrono::microseconds(1500)));
    EXPECT_EQ(nowEpochMs(), 1);
    clock.clock().setNow(WallTime(std::chrono::microseconds(-500)));
    EXPECT_EQ(nowEpochMs(), -1);
}

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override { runUntilComplete(db->run([](Tx&) {})); }
    test::FakeClockScope clock;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::newDatabasePath("tx"));
};

// A failed body that keeps its writes, or reports them.
TEST_F(TransactionTest, FailingBodyRollsEverythingBackAndReportsNothing) {
    Reports reports(*db);
    EXPECT_THROW(runUntilComplete(db->transaction([&](Tx& tx) {
                     db->clippingItems().insert(tx, clipping("a"));
                     db->devices().deleteWhere(tx);
                     throw StateError("stop");
                 })),
                 StateError);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(count(*db, "clipping_items"), 0);
    EXPECT_EQ(count(*db, "devices"), 3);
    EXPECT_TRUE(reports.sets.empty());

    // A batch is one transaction as well.
    EXPECT_THROW(runUntilComplete(db->batch([&](Tx& tx) {
                     db->clippingItems().insert(tx, clipping("b"));
                     db->devices().insert(tx, DevicesCompanion::insert({.appId = std::string(defaultServers()[0].appId),
                                                                        .name = "duplicate"}));
                 })),
                 SqliteError);
    EXPECT_EQ(count(*db, "clipping_items"), 0);
}

// Reports delivered before the commit, once per statement, without the rules, or a DELETE
// without WHERE going unreported.
TEST_F(TransactionTest, CommitReportsEachChangedTableOnceAtTheEndOfTheTurnExtendedByTheRules) {
    Reports reports(*db);
    runUntilComplete(db->transaction([&](Tx& tx) {
        db->clippingItems().insert(tx, clipping("a"));
        db->clippingItems().insert(tx, clipping("b"));
        db->planPackages().deleteWhere(tx);  // nothing to delete: no report
        db->devices().deleteWhere(tx);       // every row, which SQLite's hook does not see
        tx.execute("DELETE FROM plan_categories WHERE 1", {}, {{"plan_categories", UpdateKind::deleted}});
    }));
    EXPECT_TRUE(reports.sets.empty());  // not yet: at the end of the turn
    EventLoop::instance().runUntilIdle();
    ASSERT_EQ(reports.sets.size(), 1u);
    const TableUpdateSet& s = reports.sets[0];
    EXPECT_TRUE(s.contains({"clipping_items", UpdateKind::inserted}));
    EXPECT_TRUE(s.contains({"devices", UpdateKind::deleted}));
    EXPECT_TRUE(s.contains({"plan_infos", UpdateKind::updated}));  // a category delete, by rule
    EXPECT_FALSE(s.touches("plan_packages"));
    EXPECT_EQ(s.size(), 4u);
}

// An inner failure that takes the outer transaction down, or whose reports survive.
TEST_F(TransactionTest, SavepointFailureRollsBackOnlyItselfAndDropsItsReports) {
    Reports reports(*db);
    runUntilComplete(db->transaction([&](Tx& tx) -> Task<void> {
        db->clippingItems().insert(tx, clipping("outer"));
        try {
            co_await db->transaction(tx, [&](Tx& inner) -> Task<void> {
                db->planPackages().insert(
                    inner, PlanPackagesCompanion::insert({.uuid = Uuid::generate(), .name = "p", .description = "", .seq = 1}));
                co_await nextTurn();
                throw StateError("inner");
            });
            ADD_FAILURE() << "the inner failure was swallowed";
        } catch (const StateError&) {
        }
        // A savepoint that succeeds keeps its work.
        db->batch(tx, [&](Tx& inner) { db->clippingItems().insert(inner, clipping("kept")); });
    }));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(count(*db, "clipping_items"), 2);
    EXPECT_EQ(count(*db, "plan_packages"), 0);
    ASSERT_EQ(reports.sets.size(), 1u);
    EXPECT_FALSE(reports.sets[0].touches("plan_packages"));
}

// Another task's write landing inside a transaction whose body waits.
TEST_F(TransactionTest, BodyThatWaitsKeepsOtherTasksOutUntilItCommits) {
    Reports reports(*db);
    std::int64_t seenInside = -1;
    bool writerDone = false;
    Job tx = start(db->transaction([&](Tx& t) -> Task<void> {
        db->clippingItems().insert(t, clipping("mine"));
        co_await sleepFor(std::chrono::seconds(1));
        seenInside = t.connection().queryInteger("SELECT count(*) FROM clipping_items");
    }));
    Job other = start(db->run([&](Tx& t) { db->clippingItems().insert(t, clipping("theirs")); }),
                      [&](Result<void> r) { writerDone = r.hasValue(); });
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(writerDone);
    EXPECT_TRUE(reports.sets.empty());
    clock.clock().advance(std::chrono::seconds(1));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(seenInside, 1);
    EXPECT_TRUE(writerDone);
    EXPECT_EQ(count(*db, "clipping_items"), 2);
}

// A cancelled transaction that keeps its writes or the connection.
TEST_F(TransactionTest, DestroyedWaitingTransactionRollsBackAndLetsGo) {
    {
        Job tx = start(db->transaction([&](Tx& t) -> Task<void> {
            db->clippingItems().insert(t, clipping("lost"));
            co_await sleepFor(std::chrono::hours(1));
        }));
        EventLoop::instance().runUntilIdle();
    }
    EXPECT_EQ(count(*db, "clipping_items"), 0);
}

// The extension missing a rule, following an update as if it were a delete, or not closing.
TEST(TableUpdateRulesTest, ExtensionFollowsTheRulesTransitively) {
    struct Case {
        TableUpdate change;
        std::vector<TableUpdate> reported;
    };
    const std::vector<Case> cases = {
        {{"plan_packages", UpdateKind::deleted},
         {{"plan_packages", UpdateKind::deleted}, {"plan_categories", UpdateKind::updated}}},
        {{"plan_categories", UpdateKind::deleted},
         {{"plan_categories", UpdateKind::deleted}, {"plan_infos", UpdateKind::updated}}},
        {{"plan_infos", UpdateKind::deleted},
         {{"plan_infos", UpdateKind::deleted}, {"plan_state_in_days", UpdateKind::deleted},
          {"potential_tasks", UpdateKind::deleted}}},
        {{"plan_infos", UpdateKind::updated}, {{"plan_infos", UpdateKind::updated}}},
        {{"task_progress_situations", UpdateKind::deleted},
         {{"task_progress_situations", UpdateKind::deleted}, {"task_progress_logs", UpdateKind::deleted}}},
        {{"clipping_categories", UpdateKind::deleted},
         {{"clipping_categories", UpdateKind::deleted}, {"clipping_items", UpdateKind::updated}}},
        {{"clipping_categories", UpdateKind::inserted}, {{"clipping_categories", UpdateKind::inserted}}},
    };
    for (const auto& c : cases) {
        const TableUpdateSet out = extendByRules({c.change});
        EXPECT_EQ(out.size(), c.reported.size()) << c.change.table;
        for (const auto& r : c.reported) EXPECT_TRUE(out.contains(r)) << c.change.table << " -> " << r.table;
    }
}

}  // namespace
