// The stored schema of a new file, read back with the sqlite3 tool: every CREATE statement as
// SQLite keeps it, every column's type, nullability, default and key, and foreign keys left off.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/connection.hpp"
#include "database/migration.hpp"
#include "database/schema.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"

using namespace ksv;

namespace {

// Column text that ten of the thirteen schema tables open with; plan_state_in_days,
// potential_tasks and devices spell out their own columns. It has no comma at either end, so
// whatever follows it in a statement begins with ", ". It declares uuid but not the key: the
// tables that use it add PRIMARY KEY ("uuid") themselves. The comparison is by exact text, so a
// changed space or quote here fails all ten. It must stay above kExpectedSchema, because globals
// in one source file are initialized from top to bottom and the vector copies this string while it
// is being built.
const std::string kSync =
    "\"uuid\" BLOB NOT NULL, \"updated_at\" INTEGER NOT NULL, \"created_at\" INTEGER NOT NULL, "
    "\"version\" INTEGER NOT NULL DEFAULT 0, \"sync_status\" TEXT NOT NULL DEFAULT 'pending', "
    "\"last_modified_by\" TEXT NOT NULL DEFAULT '', "
    "\"enable_sync\" INTEGER NOT NULL DEFAULT 0 CHECK (\"enable_sync\" IN (0, 1))";
// Time columns shared by independent_tasks, where they follow kSync, and potential_tasks, where
// they come first. As with kSync, the commas around it belong to the statement that includes it,
// and it must be defined before the vector.
const std::string kTaskTime =
    "\"timezone\" TEXT NOT NULL, \"time_type\" TEXT NOT NULL, \"start_at_utc\" INTEGER NOT NULL, "
    "\"local_date\" TEXT NOT NULL, \"local_time\" TEXT NOT NULL";

// The statements of a new file in creation order, as sqlite_master holds them.
const std::vector<std::string> kExpectedSchema = {
    "CREATE TABLE \"plan_packages\" (" + kSync +
        ", \"name\" TEXT NOT NULL, \"description\" TEXT NOT NULL, \"format_version\" INTEGER NOT NULL DEFAULT 1, "
        "\"package_version\" TEXT NOT NULL DEFAULT '0.0.0', \"author\" TEXT NOT NULL DEFAULT '', "
        "\"idempotent\" INTEGER NOT NULL DEFAULT 1 CHECK (\"idempotent\" IN (0, 1)), "
        "\"variables_json\" TEXT NOT NULL DEFAULT '[]', \"plans_json\" TEXT NOT NULL DEFAULT '[]', "
        "\"public_tags_json\" TEXT NOT NULL DEFAULT '[]', \"seq\" INTEGER NOT NULL, "
        "\"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, 1)), PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"plan_categories\" (" + kSync +
        ", \"name\" TEXT NOT NULL, \"desc\" TEXT NOT NULL, \"seq\" INTEGER NOT NULL, "
        "\"closed\" INTEGER NOT NULL CHECK (\"closed\" IN (0, 1)), "
        "\"deleted\" INTEGER NOT NULL CHECK (\"deleted\" IN (0, 1)), "
        "\"plan_pack_id\" BLOB NULL REFERENCES plan_packages (uuid) ON DELETE SET NULL, "
        "\"variables_json\" TEXT NOT NULL DEFAULT '{}', PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"task_progress_situations\" (" + kSync +
        ", \"name\" TEXT NOT NULL, \"desc\" TEXT NOT NULL, \"duration\" INTEGER NOT NULL, "
        "\"times\" INTEGER NOT NULL, \"int_value\" INTEGER NULL, \"float_value\" REAL NULL, "
        "\"int_sum\" INTEGER NOT NULL DEFAULT 0, \"float_sum\" REAL NOT NULL DEFAULT 0.0, "
        "\"duration_sum\" INTEGER NOT NULL DEFAULT 0, \"times_sum\" INTEGER NOT NULL DEFAULT 0, "
        "\"unit\" TEXT NULL, \"mode\" TEXT NOT NULL, \"direction\" TEXT NOT NULL DEFAULT 'reverse', "
        "\"seq\" INTEGER NOT NULL, \"deleted\" INTEGER NOT NULL CHECK (\"deleted\" IN (0, 1)), "
        "PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"plan_infos\" (" + kSync +
        ", \"timezone\" TEXT NOT NULL, \"seq\" INTEGER NOT NULL, \"json\" TEXT NOT NULL, "
        "\"tags_joined\" TEXT NOT NULL, "
        "\"category\" BLOB NULL REFERENCES plan_categories (uuid) ON DELETE SET NULL, "
        "\"off\" INTEGER NOT NULL CHECK (\"off\" IN (0, 1)), "
        "\"deleted\" INTEGER NOT NULL CHECK (\"deleted\" IN (0, 1)), \"comment\" TEXT NOT NULL, "
        "\"pack_plan_path\" TEXT NOT NULL DEFAULT '', "
        "\"progress_id\" BLOB NULL REFERENCES task_progress_situations (uuid), "
        "\"parent_id\" BLOB NULL REFERENCES plan_infos (uuid), "
        "\"pg_reason\" TEXT NOT NULL DEFAULT 'planned', PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"plan_state_in_days\" (\"timezone\" TEXT NOT NULL, "
        "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
        "\"plan_pk\" BLOB NOT NULL REFERENCES plan_infos (uuid) ON DELETE CASCADE, \"date\" TEXT NOT NULL, "
        "\"status\" INTEGER NOT NULL, \"need_del\" INTEGER NOT NULL CHECK (\"need_del\" IN (0, 1)), "
        "\"diff\" TEXT NULL, UNIQUE (\"plan_pk\", \"date\", \"timezone\"))",
    "CREATE TABLE \"independent_tasks\" (" + kSync + ", " + kTaskTime +
        ", \"plan_pk\" BLOB NULL REFERENCES plan_infos (uuid), \"seq\" INTEGER NOT NULL, "
        "\"content\" TEXT NOT NULL, \"assign\" TEXT NOT NULL, \"style\" TEXT NULL, "
        "\"tags_joined\" TEXT NOT NULL, \"done\" INTEGER NOT NULL CHECK (\"done\" IN (0, 1)), "
        "\"deleted\" INTEGER NOT NULL CHECK (\"deleted\" IN (0, 1)), "
        "\"progress_id\" BLOB NULL REFERENCES task_progress_situations (uuid), "
        "\"parent_id\" BLOB NULL REFERENCES independent_tasks (uuid), \"notification_id\" INTEGER NULL, "
        "\"completed_at\" INTEGER NULL, \"pg_reason\" TEXT NOT NULL DEFAULT 'proposed', PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"potential_tasks\" (" + kTaskTime +
        ", \"uuid\" BLOB NOT NULL, \"plan_pk\" BLOB NOT NULL REFERENCES plan_infos (uuid) ON DELETE CASCADE, "
        "\"seq\" INTEGER NOT NULL, \"content\" TEXT NOT NULL, "
        "\"deleted\" INTEGER NOT NULL CHECK (\"deleted\" IN (0, 1)), "
        "\"abandoned\" INTEGER NOT NULL DEFAULT 0 CHECK (\"abandoned\" IN (0, 1)), "
        "\"changed\" INTEGER NOT NULL CHECK (\"changed\" IN (0, 1)), "
        "\"parent_id\" BLOB NULL REFERENCES potential_tasks (uuid), \"updated_at\" INTEGER NOT NULL, "
        "\"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"events_in_day\" (" + kSync +
        ", \"timezone\" TEXT NOT NULL, \"date\" TEXT NOT NULL, "
        "\"plan_is_updated\" INTEGER NOT NULL CHECK (\"plan_is_updated\" IN (0, 1)), PRIMARY KEY (\"uuid\"), "
        "UNIQUE (\"date\", \"timezone\"))",
    "CREATE TABLE \"global_orders\" (" + kSync +
        ", \"entity_type\" TEXT NOT NULL, \"entity_uuid\" BLOB NOT NULL, \"seq\" INTEGER NOT NULL, "
        "PRIMARY KEY (\"uuid\"), UNIQUE(entity_type, entity_uuid))",
    "CREATE TABLE \"task_progress_logs\" (" + kSync +
        ", \"progress_id\" BLOB NOT NULL REFERENCES task_progress_situations (uuid) ON DELETE CASCADE, "
        "\"delta4duration\" INTEGER NOT NULL, \"delta4int\" INTEGER NULL, \"delta4float\" REAL NULL, "
        "\"delta4times\" INTEGER NOT NULL DEFAULT 0, \"reason\" TEXT NOT NULL, "
        "\"reverted_log_id\" BLOB NULL REFERENCES task_progress_logs (uuid), "
        "\"related_task_id\" BLOB NULL REFERENCES independent_tasks (uuid), PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"devices\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
        "\"app_id\" TEXT NOT NULL UNIQUE, \"name\" TEXT NOT NULL, \"identity\" TEXT NOT NULL DEFAULT '', "
        "\"uri\" TEXT NOT NULL DEFAULT '', \"last_upload_at\" INTEGER NULL, \"last_download_at\" INTEGER NULL, "
        "\"created_at\" INTEGER NOT NULL)",
    "CREATE TABLE \"clipping_categories\" (" + kSync +
        ", \"name\" TEXT NOT NULL, \"rules\" TEXT NOT NULL, "
        "\"dedup\" INTEGER NOT NULL DEFAULT 1 CHECK (\"dedup\" IN (0, 1)), "
        "\"should_process\" INTEGER NOT NULL DEFAULT 1 CHECK (\"should_process\" IN (0, 1)), "
        "\"seq\" INTEGER NOT NULL DEFAULT 1, \"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, 1)), "
        "PRIMARY KEY (\"uuid\"))",
    "CREATE TABLE \"clipping_items\" (" + kSync +
        ", \"content\" TEXT NOT NULL, \"number\" INTEGER NOT NULL DEFAULT 1, \"used\" INTEGER NOT NULL DEFAULT 0, "
        "\"category_id\" BLOB NULL REFERENCES clipping_categories (uuid) ON DELETE SET NULL, "
        "\"processed_status\" TEXT NOT NULL DEFAULT 'unprocessed', \"info\" TEXT NOT NULL DEFAULT '{}', "
        "\"seq\" INTEGER NOT NULL DEFAULT 1, \"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, 1)), "
        "PRIMARY KEY (\"uuid\"))",
    "CREATE INDEX idx_date_timezone ON plan_state_in_days (date, timezone)",
    // Made at every open, outside the versioned schema: what the device knows of its account.
    "CREATE TABLE sync_account (id INTEGER PRIMARY KEY CHECK (id = 1), account TEXT NOT NULL DEFAULT '', "
    "cursor INTEGER, found TEXT NOT NULL DEFAULT 'notKnown', key_made INTEGER NOT NULL DEFAULT 0, "
    "held INTEGER NOT NULL DEFAULT 0, rows_account TEXT NOT NULL DEFAULT '')",
};

// A new file as the database object makes it at its first statement.
std::filesystem::path createdFile(const std::string& name) {
    auto path = test::newDatabasePath(name);
    // An empty transaction is enough to get the file made, so the tables stay without rows. The
    // whole chain is one expression, so what forPath returned stays alive until runUntilComplete
    // has driven the work to its end. Only then is the path handed back for the sqlite3 tool to
    // read.
    runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
    return path;
}

// A wrong type, quote, default, constraint, key clause or creation order in any table.
TEST(SchemaTest, NewFileHoldsExactlyTheSchemaStatementsInCreationOrder) {
    const auto path = createdFile("schema");
    // Rowid order in sqlite_master is creation order for a file in which nothing has been dropped.
    // The name filter removes SQLite's own entries, such as the sqlite_sequence table that
    // AUTOINCREMENT brings in. Automatic indexes behind UNIQUE and PRIMARY KEY have a NULL sql,
    // which the second condition also excludes. The result is read as lines, so a statement must
    // contain no line break to count as one entry.
    const auto stored = test::sqliteCliLines(
        path, "SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND sql IS NOT NULL ORDER BY rowid");
    // Stops the test on a different count, since the loop below uses one index for both lists.
    // Fifteen entries are expected: thirteen schema tables, one index and sync_account.
    ASSERT_EQ(stored.size(), kExpectedSchema.size());
    for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], kExpectedSchema[i]) << "entity " << i;
}

// The builder's text (with IF NOT EXISTS and the semicolon) drifting from what the file keeps.
TEST(SchemaTest, BuilderTextIsTheStoredTextWithIfNotExistsAndSemicolon) {
    // Tables are paired with expected statements by position, so schemaTables() has to list them
    // in creation order. The index and sync_account stand at the end of kExpectedSchema, behind
    // the thirteen tables, so the loop bound leaves them out.
    const auto& tables = schemaTables();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::string expected = kExpectedSchema[i];
        // SQLite drops IF NOT EXISTS and the final semicolon when it stores a statement, so both
        // are put back here. The insert position is 13, the length of "CREATE TABLE " with its
        // trailing space, which gives CREATE TABLE IF NOT EXISTS "devices" (...); for the devices
        // table.
        expected.insert(std::string("CREATE TABLE ").size(), "IF NOT EXISTS ");
        EXPECT_EQ(tables[i]->createStatement(), expected + ";");
    }
}

// SQLite reading a column's type, NOT NULL, default or key differently from its description.
TEST(SchemaTest, TableInfoOfEveryTableMatchesItsColumns) {
    const auto path = createdFile("table-info");
    for (const TableSchema* t : schemaTables()) {
        // Packs one column into one line, for example version|INTEGER|1|0|0 or
        // sync_status|TEXT|1|'pending'|0. The word notnull is quoted because it is also an SQLite
        // operator. A column without a default has a NULL dflt_value, and joining NULL with ||
        // would turn the whole line into NULL, hence the dash. Ordering by cid gives declaration
        // order, which t->columns must follow.
        const auto rows = test::sqliteCliLines(
            path, "SELECT name || '|' || type || '|' || \"notnull\" || '|' || ifnull(dflt_value, '-') || '|' || pk "
                  "FROM pragma_table_info('" + std::string(t->name) + "') ORDER BY cid");
        // A missing or extra column ends the test here, before rows and columns are read by the
        // same index.
        ASSERT_EQ(rows.size(), t->columns.size()) << t->name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ColumnInfo& c = t->columns[i];
            // pk is a column's 1-based place in the primary key and 0 outside it, so a
            // single-column key reports 1. Columns under a UNIQUE clause, such as date in
            // plan_state_in_days, still report 0.
            const bool key = t->keys.primaryKey.size() == 1 && t->keys.primaryKey[0] == c.name;
            // The dash matches the one ifnull puts in the query. SQLite reports a default as its
            // SQL text, so the literal needs its quotes: an empty text default appears as '' and
            // not as nothing.
            const std::string literal = c.sqlDefault.present() ? c.defaultLiteral() : "-";
            // The third field is inverted, because the description records nullable while SQLite
            // reports notnull. For the uuid of plan_infos the line is uuid|BLOB|1|-|1.
            EXPECT_EQ(rows[i], std::string(c.name) + "|" + std::string(sqlTypeOf(c.kind)) + "|" +
                                   (c.nullable ? "0" : "1") + "|" + literal + "|" + (key ? "1" : "0"))
                << t->name;
        }
    }
    // Catches a table that exists in the file but is absent from schemaTables(), which the loop
    // above would never visit. The tool's raw output is compared, so the expected text includes
    // the line break.
    EXPECT_EQ(test::sqliteCli(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                    "AND name NOT LIKE 'sqlite_%'"),
              "14\n");  // the 13 of the schema and the account record
}

// A connection setting that switches foreign keys on (deletes would start cascading).
TEST(SchemaTest, ForeignKeysStayOff) {
    const auto path = test::newDatabasePath("fk");
    auto c = Connection::open(path);
    // Runs before the question is asked, so that a setting changed while opening the schema is
    // caught as well.
    openSchema(*c);
    // SQLite keeps this setting per connection and not in the file, so it is read through the
    // program's own connection and not with the sqlite3 tool. While it is 0, the REFERENCES
    // clauses are stored but not enforced: deleting a plan_infos row leaves its plan_state_in_days
    // rows in place despite ON DELETE CASCADE.
    EXPECT_EQ(c->queryInteger("PRAGMA foreign_keys"), 0);
}

}  // namespace
