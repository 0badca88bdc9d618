// Opening files of older versions: the upgrade steps each version runs, the columns they leave,
// the int_sum reset, a failing step that leaves the file as it was, a file from a newer version
// refused untouched, and a creation that fails at the server rows.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <map>

#include "database/app_database.hpp"
#include "database/database_errors.hpp"
#include "database/migration.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"

using namespace ksv;

namespace {

// The statements an opening ran between reading the version and writing it.
std::vector<std::string> upgradeStatements(const std::filesystem::path& path) {
    auto db = AppDatabase::forPath(path);
    std::vector<std::string> all;
    db->setStatementObserver([&](std::string_view s) { all.emplace_back(s); });
    runUntilComplete(db->run([](Tx&) {}));
    std::vector<std::string> steps;
    bool inside = false;
    for (const auto& s : all) {
        if (s == "BEGIN IMMEDIATE") inside = true;
        else if (s.starts_with("PRAGMA user_version =")) inside = false;
        else if (inside && s != "PRAGMA user_version;") steps.push_back(s);  // the read under the lock
    }
    return steps;
}

// What a reader sees of a file: its schema and version, without touching it.
std::string fileState(const std::filesystem::path& path) {
    return test::sqliteCli(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name") +
           test::sqliteCli(path, "PRAGMA user_version") + test::sqliteCli(path, "PRAGMA journal_mode");
}

const std::string kStep6 =
    "ALTER TABLE plan_categories ADD COLUMN plan_pack_id BLOB REFERENCES plan_packages (uuid) ON DELETE SET NULL|"
    "ALTER TABLE plan_categories ADD COLUMN variables_json TEXT NOT NULL DEFAULT '{}'|"
    "ALTER TABLE plan_infos ADD COLUMN pack_plan_path TEXT NOT NULL DEFAULT ''";
const std::string kStep7All =
    "ALTER TABLE potential_tasks ADD COLUMN abandoned INTEGER NOT NULL DEFAULT 0|"
    "ALTER TABLE clipping_categories ADD COLUMN should_process INTEGER NOT NULL DEFAULT 1|"
    "ALTER TABLE clipping_items ADD COLUMN processed_status TEXT NOT NULL DEFAULT 'unprocessed'|"
    "ALTER TABLE clipping_items ADD COLUMN info TEXT NOT NULL DEFAULT '{}'";
const std::string kAbandoned = "ALTER TABLE potential_tasks ADD COLUMN abandoned INTEGER NOT NULL DEFAULT 0";

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "|") + s;
    return out;
}

std::string createOf(std::string_view table) {
    return schemaTable(table)->createStatement();
}

// A step run for a version it does not belong to, in another order, or with another text.
TEST(MigrationTest, EachVersionRunsItsStepsInOrder) {
    const std::string step3 = createOf("clipping_categories") + "|" + createOf("clipping_items");
    const std::string step1 =
        "ALTER TABLE plan_infos ADD COLUMN pg_reason TEXT NOT NULL DEFAULT 'planned'|"
        "ALTER TABLE task_progress_situations ADD COLUMN int_sum INTEGER NOT NULL DEFAULT 0|"
        "ALTER TABLE task_progress_situations ADD COLUMN float_sum REAL NOT NULL DEFAULT 0|"
        "ALTER TABLE independent_tasks ADD COLUMN pg_reason TEXT NOT NULL DEFAULT 'proposed'";
    const std::string step2 =
        "ALTER TABLE task_progress_situations ADD COLUMN duration_sum INTEGER NOT NULL DEFAULT 0|"
        "ALTER TABLE task_progress_situations ADD COLUMN times_sum INTEGER NOT NULL DEFAULT 0|"
        "UPDATE task_progress_situations SET int_sum = 0 WHERE mode IN ('time', 'count')";
    const std::string step5 = createOf("plan_packages");
    const std::map<int, std::string> expected = {
        {81, kStep7All},
        {80, kStep6 + "|" + kStep7All},
        {79, step5 + "|" + kStep6 + "|" + kStep7All},
        {78, "ALTER TABLE clipping_items ADD COLUMN used INTEGER NOT NULL DEFAULT 0|" + step5 + "|" + kStep6 + "|" + kStep7All},
        {75, step3 + "|" + step5 + "|" + kStep6 + "|" + kAbandoned},
        {73, step2 + "|" + step3 + "|" + step5 + "|" + kStep6 + "|" + kAbandoned},
        {72, step1 + "|" + step2 + "|" + step3 + "|" + step5 + "|" + kStep6 + "|" + kAbandoned},
        {10, step1 + "|" + step2 + "|" + step3 + "|" + step5 + "|" + kStep6 + "|" + kAbandoned},
    };
    for (const auto& [version, steps] : expected) {
        const auto path = test::newDatabasePath("v" + std::to_string(version));
        test::writeOldVersionFile(path, version);
        EXPECT_EQ(joined(upgradeStatements(path)), steps) << "version " << version;
        EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), "82\n");
        // The next opening has nothing to upgrade.
        EXPECT_TRUE(upgradeStatements(path).empty()) << "version " << version;
    }
}

// An upgraded file that lacks a column, or has one with another type, nullability or default.
TEST(MigrationTest, UpgradedFilesHaveEveryColumnOfTheCurrentSchema) {
    for (int version : {10, 73, 78, 81}) {
        const auto path = test::newDatabasePath("cols" + std::to_string(version));
        test::writeOldVersionFile(path, version);
        upgradeStatements(path);
        for (const TableSchema* t : schemaTables()) {
            std::map<std::string, std::string> stored;
            for (const auto& line : test::sqliteCliLines(
                     path, "SELECT name, type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') FROM "
                           "pragma_table_info('" + std::string(t->name) + "')")) {
                const auto bar = line.find('|');
                stored[line.substr(0, bar)] = line.substr(bar + 1);
            }
            ASSERT_EQ(stored.size(), t->columns.size()) << t->name << " at " << version;
            for (const ColumnInfo& c : t->columns) {
                std::string literal = c.sqlDefault.present() ? c.defaultLiteral() : "-";
                // Added by an upgrade step, whose text writes the real zero as 0.
                if (c.name == "float_sum" && version < 73) literal = "0";
                EXPECT_EQ(stored[std::string(c.name)],
                          std::string(sqlTypeOf(c.kind)) + " " + (c.nullable ? "0" : "1") + " " + literal)
                    << t->name << "." << c.name << " at " << version;
            }
        }
    }
}

// The reset of int_sum reaching custom accounts, or missing time and count accounts.
TEST(MigrationTest, VersionSeventyThreeResetsIntSumOfTimeAndCountAccounts) {
    const auto path = test::newDatabasePath("v73data");
    test::writeOldVersionFile(path, 73);
    test::sqliteCli(path,
                    "INSERT INTO task_progress_situations (uuid, updated_at, created_at, name, \"desc\", duration, times, "
                    "mode, seq, deleted, int_sum) VALUES "
                    "(x'01', 0, 0, 't', '', 0, 0, 'time', 1, 0, 5), (x'02', 0, 0, 'c', '', 0, 0, 'count', 2, 0, 5), "
                    "(x'03', 0, 0, 'i', '', 0, 0, 'custom_int', 3, 0, 5)");
    upgradeStatements(path);
    EXPECT_EQ(test::sqliteCli(path, "SELECT mode || '=' || int_sum FROM task_progress_situations ORDER BY seq"),
              "time=0\ncount=0\ncustom_int=5\n");
}

// A failing step that leaves half an upgrade behind, a new version number, or a file that the
// next opening cannot upgrade.
TEST(MigrationTest, FailingStepLeavesTheFileAsItWasAndTheNextOpenRetries) {
    const auto path = test::newDatabasePath("fail");
    test::writeOldVersionFile(path, 80);
    // A column that step 6 adds is there already: its ALTER fails after the first one ran.
    test::sqliteCli(path, "ALTER TABLE plan_categories ADD COLUMN variables_json TEXT NOT NULL DEFAULT '{}'");
    const std::string before = fileState(path);
    auto db = AppDatabase::forPath(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runUntilComplete(db->run([](Tx&) {}));
            ADD_FAILURE() << "opened";
        } catch (const DatabaseOpenError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The database file kestrova.db could not be upgraded from schema version 80 to 82: duplicate "
                      "column name: variables_json. The file was left as it was.");
        }
    }
    db.reset();
    EXPECT_EQ(fileState(path), before);
    test::sqliteCli(path, "ALTER TABLE plan_categories DROP COLUMN variables_json");
    upgradeStatements(path);
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), "82\n");
}

// A file of a newer version opened, changed or upgraded.
TEST(MigrationTest, NewerFileIsRefusedUntouched) {
    const auto path = test::newDatabasePath("newer");
    test::writeOldVersionFile(path, 81);
    test::sqliteCli(path, "PRAGMA user_version = 83");
    const std::string before = fileState(path);
    try {
        runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
        ADD_FAILURE() << "opened";
    } catch (const DatabaseOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The database file kestrova.db has schema version 83, which this version of Kestrova cannot read "
                  "(it reads version 82 and older). The file was left unchanged.");
    }
    EXPECT_EQ(fileState(path), before);
}

// Another process holding the write lock of a new file (creating it, say) makes the open wait for
// it, not fail with "database is locked"; the file is then created once, by this open.
TEST(MigrationTest, OpeningWaitsForAnotherWriterOfTheFile) {
    const auto path = test::newDatabasePath("held");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; CREATE TABLE other_process(x);", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread releaser([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    auto db = AppDatabase::forPath(path);
    EXPECT_NO_THROW(runUntilComplete(db->run([](Tx&) {})));
    releaser.join();
    sqlite3_close(other);
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), "82\n");
}

// A file that is no database overwritten or reported as something else.
TEST(MigrationTest, FileThatIsNoDatabaseIsRefusedAndKept) {
    const auto path = test::newDatabasePath("notdb");
    const std::string text(4096, 'k');
    { std::ofstream(path, std::ios::binary) << text; }
    try {
        runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
        ADD_FAILURE() << "opened";
    } catch (const DatabaseOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "The database file kestrova.db cannot be opened: file is not a database");
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

// A creation that keeps its tables and index after the server rows failed, so that the next
// opening fails on the existing index.
TEST(MigrationTest, CreationFailingAtTheServerRowsLeavesNothingThatBreaksTheNextOpen) {
    const auto path = test::newDatabasePath("seedfail");
    test::sqliteCli(path, createOf("devices") +
                              " CREATE TRIGGER refuse BEFORE INSERT ON devices BEGIN SELECT RAISE(ABORT, 'no rows'); END;");
    const std::string before = fileState(path);
    EXPECT_THROW(runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {})), DatabaseOpenError);
    EXPECT_EQ(fileState(path), before);
    test::sqliteCli(path, "DROP TRIGGER refuse");
    auto db = AppDatabase::forPath(path);
    EXPECT_EQ(runUntilComplete(db->run([](Tx& tx) { return tx.connection().queryInteger("SELECT count(*) FROM devices"); })), 3);
    EXPECT_EQ(test::sqliteCli(path, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_date_timezone'"), "1\n");
}

}  // namespace
