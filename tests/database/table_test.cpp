// The table layer on real files: companions written with absent, null and present slots and the
// rows read back, in a new file and in one whose columns an upgrade appended (another physical
// order); the insert check; row mapping by name and prefix; the column maps; text forms,
// equality and hashes of rows and companions; table objects and aliases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "database/clipping_categories_table.hpp"
#include "database/clipping_items_table.hpp"
#include "database/connection.hpp"
#include "database/devices_table.hpp"
#include "database/events_in_day_table.hpp"
#include "database/global_orders_table.hpp"
#include "database/independent_tasks_table.hpp"
#include "database/migration.hpp"
#include "database/plan_categories_table.hpp"
#include "database/plan_infos_table.hpp"
#include "database/plan_packages_table.hpp"
#include "database/plan_state_in_days_table.hpp"
#include "database/potential_tasks_table.hpp"
#include "database/schema.hpp"
#include "database/task_progress_logs_table.hpp"
#include "database/task_progress_situations_table.hpp"
#include "db_fixture.hpp"
#include "support/test_env.hpp"
#include "support/test_values.hpp"

using namespace ksv;

namespace {

// Fixed ids whose digits reappear in the expected texts below, hyphenated in row text
// (0a1b2c3d-4e5f-...) and as sixteen plain bytes in stored values (x'0a1b2c3d4e5f...'). Changing
// one means changing those literals too. The mixed digits of kA would show up bytes stored in a
// different order.
const Uuid kA = Uuid::parse("0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d");
const Uuid kB = Uuid::parse("11111111-2222-7333-8444-555555555555");
// The fake clock's start, 2026-01-01T00:00:00Z, in epoch milliseconds.

// One companion written to its table: the stored values of some columns (as SQL literals) and the
// text form of the row read back.
struct CompanionCase {
    std::string name;
    std::string table;
    // Returns the rowid of the new row. The test passes it on to the raw column reads and to
    // readBack, so both look at exactly the row this case wrote.
    std::function<std::int64_t(Tx&)> insert;
    // Pairs of column name and SQL literal, compared as text. The quoting is therefore part of the
    // expectation: '' is an empty text, NULL is a null, 0 is an integer and 0.0 a real. Columns
    // left out of the list are checked through the row text alone.
    std::vector<std::pair<std::string, std::string>> stored;
    std::function<std::string(Tx&, std::int64_t)> readBack;
    std::string row;
};

// Builds the reader for one table type. The returned function captures nothing and makes its own
// table object, so it can be kept in a CompanionCase and called later. The type has to be named at
// the call, since no argument gives it away.
template <typename TableT>
std::function<std::string(Tx&, std::int64_t)> readBy() {
    return [](Tx& tx, std::int64_t rowid) {
        const TableT table;
        auto rows = table.select(tx, "rowid = ?", std::vector<SqlValue>{rowid});
        // Zero or several matches give a text that equals no expected row. The comparison then
        // fails with a readable message instead of front() being called on an empty result.
        return rows.size() == 1 ? toString(rows.front()) : std::string("no single row");
    };
}

// Builds the cases of the companion test, one or more for a table. The expected time 1767225600000
// in the texts is the fake clock's start, so the functions must run while a test holds that clock.
// Ids of 1 in the texts also rely on tables and key counters that start out empty.
std::vector<CompanionCase> companionCases() {
    std::vector<CompanionCase> cases;
    cases.push_back({"task with only the required values", "independent_tasks",
                     [](Tx& tx) {
                         // Two kinds of missing text meet in this case. The zone and local time
                         // are passed as null, are stored as '' and read back as null. The plan
                         // key and style are not passed at all, are stored as a real NULL and also
                         // read back as null. The row text can't tell these apart, which is why
                         // the stored literals are checked as well.
                         return IndependentTasksTable().insert(
                             tx, IndependentTasksCompanion::insert({.uuid = kA,
                                                                    .timezone = std::nullopt,
                                                                    .timeType = "floating",
                                                                    .startAtUtc = 0,
                                                                    .localDate = "2026-03-01",
                                                                    .localTime = std::nullopt,
                                                                    .seq = 128,
                                                                    .content = "Water the plants",
                                                                    .assign = "{}",
                                                                    .tagsJoined = "",
                                                                    .done = false,
                                                                    .deleted = false}));
                     },
                     {{"version", "0"},
                      {"sync_status", "'pending'"},
                      {"last_modified_by", "''"},
                      {"enable_sync", "0"},
                      {"timezone", "''"},
                      {"local_time", "''"},
                      {"plan_pk", "NULL"},
                      {"style", "NULL"},
                      {"notification_id", "NULL"},
                      {"completed_at", "NULL"},
                      {"pg_reason", "'proposed'"},
                      {"updated_at", std::to_string(test::kFakeStartMs)},
                      {"created_at", std::to_string(test::kFakeStartMs)}},
                     readBy<IndependentTasksTable>(),
                     "IndependentTask(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, timezone: null, timeType: floating, startAtUtc: 0, localDate: 2026-03-01, "
                     "localTime: null, planPk: null, seq: 128, content: Water the plants, assign: {}, style: null, "
                     "tagsJoined: , done: false, deleted: false, progressId: null, parentId: null, "
                     "notificationId: null, completedAt: null, pgReason: proposed)"});
    cases.push_back({"task with present nulls, empty texts and values", "independent_tasks",
                     [](Tx& tx) {
                         // The empty zone is given as a text, not as null, yet the row reads back
                         // "timezone: null": under this converter an empty text and a null share
                         // one stored form, ''. The apostrophe in the content must come back
                         // unchanged, so the value may not be pasted unescaped into SQL.
                         auto c = IndependentTasksCompanion::insert({.uuid = kB,
                                                                     .timezone = "",
                                                                     .timeType = "absolute",
                                                                     .startAtUtc = -1,
                                                                     .localDate = std::nullopt,
                                                                     .localTime = "08:30:00",
                                                                     .seq = 1,
                                                                     .content = "It's done",
                                                                     .assign = "{}",
                                                                     .tagsJoined = "a,b",
                                                                     .done = true,
                                                                     .deleted = false});
                         // Slots set after insert() replace what would otherwise be a default or
                         // an absent slot. The key is stored as a 16-byte blob, so the expected
                         // literal is x'0a1b...' and not the hyphenated text.
                         c.planPk = kA;
                         c.parentId = std::nullopt;
                         c.style = std::nullopt;
                         c.completedAt = 5;
                         // Stored under its bare name, 'conflict', but printed with its type in
                         // the row text, "SyncStatus.conflict".
                         c.syncStatus = SyncStatus::conflict;
                         c.enableSync = true;
                         // A given time wins over the clock: updated_at holds 7 while created_at,
                         // left absent, still gets the fake start. A default that overwrote
                         // present slots would show up in this pair.
                         c.updatedAt = 7;
                         return IndependentTasksTable().insert(tx, c);
                     },
                     {{"timezone", "''"},
                      {"local_date", "''"},
                      {"plan_pk", "x'0a1b2c3d4e5f7a8b9c0d1e2f3a4b5c6d'"},
                      {"parent_id", "NULL"},
                      {"done", "1"},
                      {"enable_sync", "1"},
                      {"sync_status", "'conflict'"},
                      {"updated_at", "7"},
                      {"created_at", std::to_string(test::kFakeStartMs)},
                      {"completed_at", "5"}},
                     readBy<IndependentTasksTable>(),
                     "IndependentTask(uuid: 11111111-2222-7333-8444-555555555555, updatedAt: 7, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.conflict, lastModifiedBy: , "
                     "enableSync: true, timezone: null, timeType: absolute, startAtUtc: -1, localDate: null, "
                     "localTime: 08:30:00, planPk: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, seq: 1, content: It's done, "
                     "assign: {}, style: null, tagsJoined: a,b, done: true, deleted: false, progressId: null, "
                     "parentId: null, notificationId: null, completedAt: 5, pgReason: proposed)"});
    cases.push_back({"plan with only the required values", "plan_infos",
                     [](Tx& tx) {
                         // The reason defaults to 'planned' for plans, where tasks get 'proposed'.
                         // pack_plan_path is the column that sits last in an upgraded file, yet
                         // the row text prints it between comment and progressId. Reading by
                         // position would shift the fields after it in that layout.
                         return PlanInfosTable().insert(
                             tx, PlanInfosCompanion::insert({.uuid = kA,
                                                             .timezone = "Europe/Berlin",
                                                             .seq = 3,
                                                             .json = "{\"id\":1}",
                                                             .tagsJoined = "x",
                                                             .off = false,
                                                             .deleted = false,
                                                             .comment = ""}));
                     },
                     {{"pg_reason", "'planned'"},
                      {"pack_plan_path", "''"},
                      {"category", "NULL"},
                      {"progress_id", "NULL"},
                      {"parent_id", "NULL"},
                      {"timezone", "'Europe/Berlin'"}},
                     readBy<PlanInfosTable>(),
                     "PlanInfo(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, timezone: Europe/Berlin, seq: 3, json: {\"id\":1}, tagsJoined: x, "
                     "category: null, off: false, deleted: false, comment: , packPlanPath: , progressId: null, "
                     "parentId: null, pgReason: planned)"});
    cases.push_back({"category without package or variables", "plan_categories",
                     [](Tx& tx) {
                         // The variables default to an empty object, '{}', while the package case
                         // below expects an empty array, '[]', for a column of the same name. The
                         // two defaults can't be shared.
                         return PlanCategoriesTable().insert(
                             tx, PlanCategoriesCompanion::insert(
                                     {.uuid = kA, .name = "Home", .desc = "", .seq = 1, .closed = true, .deleted = false}));
                     },
                     {{"plan_pack_id", "NULL"}, {"variables_json", "'{}'"}, {"closed", "1"}},
                     readBy<PlanCategoriesTable>(),
                     "PlanCategory(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, name: Home, desc: , seq: 1, closed: true, deleted: false, planPackId: null, "
                     "variablesJson: {})"});
    cases.push_back({"package with only the required values", "plan_packages",
                     [](Tx& tx) {
                         // Four values are enough for an insert; the remaining columns come from
                         // defaults. The boolean idempotent defaults to true and is stored as the
                         // integer 1, then read back as "true".
                         return PlanPackagesTable().insert(
                             tx, PlanPackagesCompanion::insert({.uuid = kA, .name = "Pack", .description = "d", .seq = 9}));
                     },
                     {{"format_version", "1"},
                      {"package_version", "'0.0.0'"},
                      {"author", "''"},
                      {"idempotent", "1"},
                      {"variables_json", "'[]'"},
                      {"plans_json", "'[]'"},
                      {"public_tags_json", "'[]'"},
                      {"deleted", "0"}},
                     readBy<PlanPackagesTable>(),
                     "PlanPackage(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, name: Pack, description: d, formatVersion: 1, packageVersion: 0.0.0, "
                     "author: , idempotent: true, variablesJson: [], plansJson: [], publicTagsJson: [], seq: 9, "
                     "deleted: false)"});
    cases.push_back({"progress account with only the required values", "task_progress_situations",
                     [](Tx& tx) {
                         // int_sum is expected as 0 and float_sum as 0.0, because the literal text
                         // keeps integer and real apart. A zero written with the wrong type would
                         // pass a numeric comparison but fails this one. The optional int_value
                         // and float_value stay NULL rather than becoming zero.
                         return TaskProgressSituationsTable().insert(
                             tx, TaskProgressSituationsCompanion::insert({.uuid = kA,
                                                                          .name = "Reading",
                                                                          .desc = "",
                                                                          .duration = 3600000,
                                                                          .times = 0,
                                                                          .mode = "time",
                                                                          .seq = 1,
                                                                          .deleted = false}));
                     },
                     {{"direction", "'reverse'"},
                      {"int_sum", "0"},
                      {"float_sum", "0.0"},
                      {"duration_sum", "0"},
                      {"times_sum", "0"},
                      {"int_value", "NULL"},
                      {"float_value", "NULL"},
                      {"unit", "NULL"}},
                     readBy<TaskProgressSituationsTable>(),
                     "TaskProgressSituation(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, name: Reading, desc: , duration: 3600000, times: 0, intValue: null, "
                     "floatValue: null, intSum: 0, floatSum: 0.0, durationSum: 0, timesSum: 0, unit: null, "
                     "mode: time, direction: reverse, seq: 1, deleted: false)"});
    cases.push_back({"potential task with only the required values", "potential_tasks",
                     [](Tx& tx) {
                         // This table puts the time columns before the uuid and has no version or
                         // sync columns, so its row text starts with the zone and ends with the
                         // two times. Code that expects the common leading columns of the other
                         // tables doesn't fit it.
                         return PotentialTasksTable().insert(
                             tx, PotentialTasksCompanion::insert({.timezone = std::nullopt,
                                                                  .timeType = "floating",
                                                                  .startAtUtc = 0,
                                                                  .localDate = "2026-01-02",
                                                                  .localTime = std::nullopt,
                                                                  .uuid = kB,
                                                                  .planPk = kA,
                                                                  .seq = 2,
                                                                  .content = "Maybe",
                                                                  .deleted = false,
                                                                  .changed = false}));
                     },
                     {{"abandoned", "0"}, {"parent_id", "NULL"}, {"updated_at", std::to_string(test::kFakeStartMs)}},
                     readBy<PotentialTasksTable>(),
                     "PotentialTask(timezone: null, timeType: floating, startAtUtc: 0, localDate: 2026-01-02, "
                     "localTime: null, uuid: 11111111-2222-7333-8444-555555555555, "
                     "planPk: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, seq: 2, content: Maybe, deleted: false, "
                     "abandoned: false, changed: false, parentId: null, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000)"});
    cases.push_back({"day row without a zone", "events_in_day",
                     [](Tx& tx) {
                         // The missing zone is stored as ''. That matters for the table's unique
                         // key over date and timezone: SQLite treats NULLs in a unique key as
                         // different from one another, so two zoneless rows of one day would not
                         // collide if NULL were stored.
                         auto c = EventsInDayCompanion::insert(
                             {.uuid = kA, .timezone = std::nullopt, .date = "1970-01-01", .planIsUpdated = false});
                         c.enableSync = true;
                         // Both times are set by hand, so this case checks that given values are
                         // kept and the fake clock's start appears nowhere in its row.
                         c.updatedAt = 1000;
                         c.createdAt = 1000;
                         return EventsInDayTable().insert(tx, c);
                     },
                     {{"timezone", "''"}, {"enable_sync", "1"}},
                     readBy<EventsInDayTable>(),
                     "EventsInDayData(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1000, createdAt: 1000, "
                     "version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , enableSync: true, timezone: null, "
                     "date: 1970-01-01, planIsUpdated: false)"});
    cases.push_back({"order row of a potential task", "global_orders",
                     [](Tx& tx) {
                         // The kind is stored by name, 'pTask', and read back into the enum, so
                         // renaming an enumerator would change what is on disk. The entity's uuid
                         // is a blob like the row's own.
                         return GlobalOrdersTable().insert(
                             tx, GlobalOrdersCompanion::insert(
                                     {.uuid = kA, .entityType = TaskType::pTask, .entityUuid = kB, .seq = 1024}));
                     },
                     {{"entity_type", "'pTask'"}, {"entity_uuid", "x'11111111222273338444555555555555'"}},
                     readBy<GlobalOrdersTable>(),
                     "GlobalOrder(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, entityType: TaskType.pTask, "
                     "entityUuid: 11111111-2222-7333-8444-555555555555, seq: 1024)"});
    cases.push_back({"log entry with only the required values", "task_progress_logs",
                     [](Tx& tx) {
                         // The duration change is signed: -60000 must survive the round trip. The
                         // count delta defaults to 0, while the integer and float deltas stay
                         // NULL, which keeps "no change given" apart from a change of zero.
                         return TaskProgressLogsTable().insert(
                             tx, TaskProgressLogsCompanion::insert(
                                     {.uuid = kA, .progressId = kB, .delta4duration = -60000, .reason = "manualAdjust"}));
                     },
                     {{"delta4times", "0"}, {"delta4int", "NULL"}, {"delta4float", "NULL"}, {"related_task_id", "NULL"}},
                     readBy<TaskProgressLogsTable>(),
                     "TaskProgressLog(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, progressId: 11111111-2222-7333-8444-555555555555, delta4duration: -60000, "
                     "delta4int: null, delta4float: null, delta4times: 0, reason: manualAdjust, "
                     "revertedLogId: null, relatedTaskId: null)"});
    cases.push_back({"plan state: the key comes from SQLite", "plan_state_in_days",
                     [](Tx& tx) {
                         // The companion leaves the id absent and the text expects "id: 1". This
                         // holds because SetUp clears the key counters and the transaction of an
                         // earlier case is dropped before this one starts.
                         return PlanStateInDaysTable().insert(
                             tx, PlanStateInDaysCompanion::insert(
                                     {.timezone = std::nullopt, .planPk = kA, .date = "2026-01-01", .status = 3, .needDel = true}));
                     },
                     {{"timezone", "''"}, {"diff", "NULL"}, {"need_del", "1"}},
                     readBy<PlanStateInDaysTable>(),
                     "PlanStateInDay(timezone: null, id: 1, planPk: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, "
                     "date: 2026-01-01, status: 3, needDel: true, diff: null)"});
    cases.push_back({"device with only the required values", "devices",
                     [](Tx& tx) { return DevicesTable().insert(tx, DevicesCompanion::insert({.appId = "c-1", .name = "Laptop"})); },
                     {{"identity", "''"}, {"uri", "''"}, {"last_upload_at", "NULL"}, {"created_at", std::to_string(test::kFakeStartMs)}},
                     readBy<DevicesTable>(),
                     "Device(id: 1, appId: c-1, name: Laptop, identity: , uri: , lastUploadAt: null, "
                     "lastDownloadAt: null, createdAt: 1767225600000)"});
    cases.push_back({"clipping category with only the required values", "clipping_categories",
                     [](Tx& tx) {
                         // Both switches, dedup and should_process, default to on, so they are
                         // stored as 1 although the caller gives neither. The remaining flag,
                         // deleted, defaults to 0.
                         return ClippingCategoriesTable().insert(
                             tx, ClippingCategoriesCompanion::insert({.uuid = kA, .name = "Links", .rules = "[]"}));
                     },
                     {{"dedup", "1"}, {"should_process", "1"}, {"seq", "1"}, {"deleted", "0"}},
                     readBy<ClippingCategoriesTable>(),
                     "ClippingCategory(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, name: Links, rules: [], dedup: true, shouldProcess: true, seq: 1, "
                     "deleted: false)"});
    cases.push_back({"clipping with only the required values", "clipping_items",
                     [](Tx& tx) {
                         // Content and uuid are enough. The count of a clipping starts at 1 while
                         // used starts at 0, so the integer defaults of this table can't be taken
                         // to be zero.
                         return ClippingItemsTable().insert(tx, ClippingItemsCompanion::insert({.uuid = kA, .content = "x"}));
                     },
                     {{"number", "1"},
                      {"used", "0"},
                      {"category_id", "NULL"},
                      {"processed_status", "'unprocessed'"},
                      {"info", "'{}'"},
                      {"seq", "1"},
                      {"deleted", "0"}},
                     readBy<ClippingItemsTable>(),
                     "ClippingItem(uuid: 0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d, updatedAt: 1767225600000, "
                     "createdAt: 1767225600000, version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , "
                     "enableSync: false, content: x, number: 1, used: 0, categoryId: null, "
                     "processedStatus: unprocessed, info: {}, seq: 1, deleted: false)"});
    return cases;
}

// A file in the layout of a new file, or of one brought from version 72 to 82 (appended columns).
class TableFile : public ::testing::TestWithParam<bool> {
protected:
    // The order counts: an old file has to exist before the connection opens it, and openSchema
    // then either creates the tables or upgrades them. The clock member is built before SetUp
    // runs, so rows written while the schema opens already see the fake time.
    void SetUp() override {
        const bool upgraded = GetParam();
        path_ = test::newDatabasePath(upgraded ? "upgraded" : "fresh");
        if (upgraded) test::writeOldVersionFile(path_, 72);
        conn_ = Connection::open(path_);
        // Must come before the DELETE below. SQLite creates sqlite_sequence along with the first
        // AUTOINCREMENT table, so in a new file there would be nothing to delete from yet.
        openSchema(*conn_);
        // The same start in both layouts: no server rows, keys counted from 1.
        conn_->exec("DELETE FROM devices; DELETE FROM sqlite_sequence");
        if (upgraded) {
            // Guards the point of the parameter: if the upgrade did not put this column at the
            // end, both layouts could be alike and the second run would prove nothing. A failed
            // ASSERT in SetUp makes the framework skip the test body.
            ASSERT_EQ(test::physicalColumns(path_, "plan_infos").back(), "pack_plan_path");
        }
    }
    // Declared first, so it is set up before the connection and taken down after it. Members are
    // destroyed in reverse order, and the fake time thus covers the whole life of conn_.
    test::FakeClockScope clock_;
    std::filesystem::path path_;
    std::unique_ptr<Connection> conn_;
};

// Reads one column straight through SQL, past the table classes and their converters, so that ''
// and NULL stay distinguishable. The result is an SQL literal such as 'pending', NULL or x'0a1b'.
// Table and column names can't be bound as parameters, hence the quoted names in the text; quotes
// are also needed for a column called desc, which is an SQL keyword.
std::string storedValue(Connection& c, const std::string& table, const std::string& column, std::int64_t rowid) {
    Statement s = c.prepare("SELECT \"" + column + "\" FROM \"" + table + "\" WHERE rowid = ?");
    // Parameters count from 1, while result columns, as in value(0) below, count from 0.
    s.bind(1, rowid);
    if (!s.step()) return "no row";
    return sqlValueText(s.value(0));
}

// A slot written when absent or lost when present, a wrong default, or a column read by position.
TEST_P(TableFile, CompanionsWriteAbsentNullAndPresentSlotsAndReadBack) {
    for (const auto& c : companionCases()) {
        SCOPED_TRACE(c.name);
        // A new transaction for each case. The raw reads below use the same connection, so they
        // see the uncommitted row; a second connection would not.
        Tx tx(*conn_, nullptr, Tx::Mode::transaction);
        tx.begin();
        const std::int64_t rowid = c.insert(tx);
        // The raw columns are checked before the row text. When both fail, the raw message tells
        // whether the write was wrong or just the reading.
        for (const auto& [column, literal] : c.stored) EXPECT_EQ(storedValue(*conn_, c.table, column, rowid), literal) << column;
        EXPECT_EQ(c.readBack(tx, rowid), c.row);
        // Left uncommitted: every case starts from the same empty tables.
    }
}

// An update that writes absent slots, or fails to write a present null.
TEST_P(TableFile, UpdateWritesOnlyPresentSlots) {
    Tx tx(*conn_, nullptr, Tx::Mode::transaction);
    tx.begin();
    const ClippingItemsTable items;
    // The starting row differs from the defaults on purpose: number is 3 rather than 1 and the
    // category is set. An update that wrote defaults for absent slots would turn 3 back into 1,
    // and one that skipped the null would leave kB in place.
    auto c = ClippingItemsCompanion::insert({.uuid = kA, .content = "first"});
    c.categoryId = kB;
    c.number = 3;
    items.insert(tx, c);

    // A default-made companion has its slots absent, unlike one from insert(). Just the two slots
    // assigned next belong to the update.
    ClippingItemsCompanion change;
    change.content = std::string("second");
    change.categoryId = std::nullopt;  // present null: clear the category
    // The uuid column holds blobs, and SQLite never finds a text equal to a blob. The key must go
    // through the converter, or the condition would match no row and the count would be 0 instead
    // of 1.
    EXPECT_EQ(items.update(tx, change, "uuid = ?", std::vector<SqlValue>{UuidBlobConverter::toSql(kA)}), 1);
    auto row = items.selectOne(tx, "uuid = ?", std::vector<SqlValue>{UuidBlobConverter::toSql(kA)});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content, "second");
    EXPECT_EQ(row->categoryId, std::nullopt);
    EXPECT_EQ(row->number, 3);
    EXPECT_EQ(row->createdAt, test::kFakeStartMs);
}

// The two parameters run each TableFile test in both layouts. The lambda turns false into "Fresh"
// and true into "Upgraded"; such names must be distinct and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, TableFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Upgraded" : "Fresh"; });

// The check reporting other fields, another order or other words than the schema's required
// columns (those without a converter, in column order).
TEST(InsertCheckTest, EmptyCompanionOfEveryTableReportsItsRequiredColumns) {
    // Fields are listed by their C++ names (tagsJoined, not tags_joined), because that is what the
    // check reports. For global_orders just seq remains: uuid, entity_type and entity_uuid go
    // through converters, and the other columns have defaults.
    const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> expected = {
        {"plan_packages", {"name", "description", "seq"}},
        {"plan_categories", {"name", "desc", "seq", "closed", "deleted"}},
        {"task_progress_situations", {"name", "desc", "duration", "times", "mode", "seq", "deleted"}},
        {"plan_infos", {"seq", "json", "tagsJoined", "off", "deleted", "comment"}},
        {"plan_state_in_days", {"date", "status", "needDel"}},
        {"independent_tasks", {"timeType", "startAtUtc", "seq", "content", "assign", "tagsJoined", "done", "deleted"}},
        {"potential_tasks", {"timeType", "startAtUtc", "seq", "content", "deleted", "changed"}},
        {"events_in_day", {"date", "planIsUpdated"}},
        {"global_orders", {"seq"}},
        {"task_progress_logs", {"delta4duration", "reason"}},
        {"devices", {"appId", "name"}},
        {"clipping_categories", {"name", "rules"}},
        {"clipping_items", {"content"}},
    };
    // Ties the list to the schema. Adding a table without an entry above fails at once, rather
    // than leaving the new table unchecked.
    ASSERT_EQ(expected.size(), schemaTables().size());
    for (const auto& [table, fields] : expected) {
        // The last argument selects the rule: true checks an insert, where a missing required
        // column is a failure, and false checks an update. An empty set makes each required column
        // fail, so the report is the full list for that table.
        const InsertCheck check = checkColumnValues(*schemaTable(table), SqlColumns{}, true);
        std::vector<std::string_view> reported;
        for (const auto& [field, message] : check.failures) {
            reported.push_back(field);
            EXPECT_EQ(message, "This value was required, but isn't present");
        }
        EXPECT_EQ(reported, fields) << table;
        // An update may leave every column out.
        EXPECT_TRUE(checkColumnValues(*schemaTable(table), SqlColumns{}, false).ok()) << table;
    }
}

// A refused insert that writes anyway, or whose text differs from the one users are shown.
TEST(InsertCheckTest, RefusedInsertNamesTheCompanionAndEachMissingFieldAndWritesNothing) {
    auto conn = Connection::open(test::newDatabasePath("check"));
    openSchema(*conn);
    // Statements run one by one without an enclosing transaction, so a row written by mistake
    // would stay in the table and be counted below.
    Tx tx(*conn, nullptr, Tx::Mode::singleStatements);
    EventsInDayCompanion c;
    c.uuid = kA;
    try {
        EventsInDayTable().insert(tx, c);
        // Reached when the insert did not throw. FAIL records the failure and returns without
        // throwing, so the handler below can't swallow it. An exception of another type is not
        // caught and fails the test too.
        FAIL() << "the insert was accepted";
    } catch (const InvalidDataError& e) {
        // The message holds the companion's whole text form and then one bullet for each missing
        // field. The zone is absent as well but has no bullet: it has a converter, and the check
        // leaves such columns to SQLite. Spaces and line breaks are compared too.
        EXPECT_EQ(std::string(e.what()),
                  "Sorry, EventsInDayCompanion(uuid: Value(0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d), "
                  "updatedAt: Value.absent(), createdAt: Value.absent(), version: Value.absent(), "
                  "syncStatus: Value.absent(), lastModifiedBy: Value.absent(), enableSync: Value.absent(), "
                  "timezone: Value.absent(), date: Value.absent(), planIsUpdated: Value.absent(), "
                  "rowid: Value.absent()) cannot be used for that because: \n"
                  "• date: This value was required, but isn't present\n"
                  "• planIsUpdated: This value was required, but isn't present\n");
    }
    EXPECT_EQ(conn->queryInteger("SELECT count(*) FROM events_in_day"), 0);

    // A converter column left out is SQLite's to refuse.
    IndependentTasksCompanion noZone = IndependentTasksCompanion::insert({.uuid = kA, .timezone = std::nullopt,
        .timeType = "floating", .startAtUtc = 0, .localDate = std::nullopt, .localTime = std::nullopt, .seq = 1,
        .content = "c", .assign = "{}", .tagsJoined = "", .done = false, .deleted = false});
    // insert() turned the null zone into a present slot, which would be written as '' and
    // accepted. The slot must be made absent explicitly to reach SQLite's own refusal, seen as
    // SqliteError instead of InvalidDataError.
    noZone.timezone = ColumnValue<std::optional<std::string>>::absent();
    EXPECT_THROW(IndependentTasksTable().insert(tx, noZone), SqliteError);

    // A row record with no zone leaves the column out of its map, so SQLite refuses it too.
    IndependentTask row{};
    row.uuid = kB;
    // A row record and a companion differ on this point: a null zone in a row is left out of the
    // SQL values, while a present null in a companion is written as ''. Copying a row through the
    // wrong one changes the outcome of the insert.
    EXPECT_FALSE(row.columnValues().contains("timezone"));
    EXPECT_THROW(IndependentTasksTable().insertRow(tx, row), SqliteError);

    // A present NULL in a NOT NULL column without converter, as a hand-built list of values gives.
    SqlColumns withNull;
    // A column that is given but null gets a different message from one that is missing. The list
    // holds nothing else, so description and seq fail too; failures follow column order and name
    // comes first, which is why front() is the one examined below.
    withNull.add("name", SqlNull{});
    const InsertCheck check = checkColumnValues(PlanPackagesTable::schema(), withNull, true);
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.failures.front().first, "name");
    EXPECT_EQ(check.failures.front().second,
              "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
}

// Reading by position or ignoring the prefix; a bad stored value read silently.
TEST(RowMappingTest, ReadsByNameBehindPrefixAndRejectsBadValues) {
    auto conn = Connection::open(test::newDatabasePath("mapping"));
    // The bytes of kA as an SQL blob literal, spliced into the query text so that a single case
    // can later swap it for a broken one.
    const std::string uuidA = "x'0a1b2c3d4e5f7a8b9c0d1e2f3a4b5c6d'";
    // A result row built without a table. The unprefixed "uuid" is a decoy: a lookup that dropped
    // the prefix would find 'x' instead of the blob. The columns are also out of table order, with
    // seq ahead of the uuid, so reading by position fails as well.
    const std::string columns =
        "'x' AS \"uuid\", 1 AS \"t.seq\", 'task' AS \"t.entity_type\", 5 AS \"t.updated_at\", 6 AS \"t.created_at\", "
        "0 AS \"t.version\", 'done' AS \"t.sync_status\", '' AS \"t.last_modified_by\", 2 AS \"t.enable_sync\", " +
        uuidA + " AS \"t.entity_uuid\", " + uuidA + " AS \"t.uuid\"";
    const GlobalOrdersTable orders;
    {
        Statement s = conn->prepare("SELECT " + columns);
        ASSERT_TRUE(s.step());
        // The statement must have stepped first, since ResultRow reads its current row. The prefix
        // "t" makes a field such as seq come from the column named "t.seq".
        const GlobalOrder o = orders.mapRow(ResultRow(s), "t");
        EXPECT_EQ(o.uuid, kA);
        // Kind and status treat unknown names differently. An unknown status falls back to
        // pending, as the next check shows, while an unknown kind throws, as the case with 'later'
        // shows further down.
        EXPECT_EQ(o.entityType, TaskType::task);
        EXPECT_EQ(o.syncStatus, SyncStatus::pending);  // "done" names no status
        EXPECT_TRUE(o.enableSync);                     // any non-zero value is true
        EXPECT_EQ(o.seq, 1);
    }
    // One change to the column list and a part of the error it must cause. The text in replace has
    // to occur in the list exactly: if it were not found, std::string::replace would throw
    // out_of_range outside the try block.
    struct Bad {
        std::string replace, with;
        std::string error;
    };
    // The first entry includes the alias because the same blob occurs earlier for entity_uuid, and
    // find would otherwise hit that one. The last entry removes the column altogether and expects
    // the same error as an explicit NULL: a missing column is read as a null.
    const std::vector<Bad> bad = {
        {uuidA + " AS \"t.uuid\"", "x'0a1b' AS \"t.uuid\"", "UUID must be 16 bytes, got 2"},
        {"'task' AS \"t.entity_type\"", "'later' AS \"t.entity_type\"", "is not one of the supported values: pTask, task"},
        {"1 AS \"t.seq\"", "NULL AS \"t.seq\"", "column seq holds NULL"},
        {"1 AS \"t.seq\"", "'one' AS \"t.seq\"", "column seq holds a text where an integer belongs"},
        {"1 AS \"t.seq\", ", "", "column seq holds NULL"},
    };
    for (const auto& b : bad) {
        // A new copy for each case, so the changes don't pile up and an error has one cause.
        std::string sql = columns;
        sql.replace(sql.find(b.replace), b.replace.size(), b.with);
        Statement s = conn->prepare("SELECT " + sql);
        ASSERT_TRUE(s.step());
        try {
            orders.mapRow(ResultRow(s), "t");
            // ADD_FAILURE does not end the test, so the remaining cases still run and a single run
            // shows which bad values were accepted.
            ADD_FAILURE() << "read: " << b.with;
        } catch (const std::exception& e) {
            // A substring is enough, since the messages may carry more around it. The full message
            // is printed on failure.
            EXPECT_NE(std::string(e.what()).find(b.error), std::string::npos) << e.what();
        }
    }
    // A whole number in a REAL column reads as that double.
    Statement s = conn->prepare("SELECT 3 AS \"float_sum\", 2 AS \"float_value\"");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(RealCol::fromSql(ResultRow(s).cell("float_sum").value(), {}), 3.0);
}

// A column map that drops none values, uses field names, or converts what it should keep.
TEST(ColumnMapTest, RowMapHasEveryColumnAsTheRowHoldsItAndCompanionMapOnlyPresentSlots) {
    // The braces give unset numbers and flags a zero value. The map must contain these columns
    // too, so ten keys are expected although three fields are set.
    GlobalOrder o{};
    o.uuid = kA;
    o.entityType = TaskType::pTask;
    o.syncStatus = SyncStatus::applied;
    const ColumnMap m = o.toColumnMap();
    std::vector<std::string_view> keys;
    for (const auto& [k, v] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"uuid", "updated_at", "created_at", "version", "sync_status",
                                                   "last_modified_by", "enable_sync", "entity_type", "entity_uuid", "seq"}));
    // Values are compared with their type as well as their content. The kind appears in the map as
    // text, while the status stays an enum value and the uuid stays a Uuid; neither is turned into
    // a name or a blob as it would be for SQL.
    EXPECT_EQ(*m.find("entity_type"), ColumnMapValue(std::string("pTask")));
    EXPECT_EQ(*m.find("sync_status"), ColumnMapValue(SyncStatus::applied));
    EXPECT_EQ(*m.find("uuid"), ColumnMapValue(kA));

    IndependentTask t{};
    // A null is an entry holding monostate, not a missing key. The map therefore has 25 entries
    // for an otherwise empty task, while the SQL values checked next drop the same two columns.
    EXPECT_EQ(*t.toColumnMap().find("parent_id"), ColumnMapValue(std::monostate{}));
    EXPECT_EQ(*t.toColumnMap().find("timezone"), ColumnMapValue(std::monostate{}));
    EXPECT_EQ(t.toColumnMap().size(), 25u);
    // The row's SQL values leave none out, even under the empty-text converter.
    EXPECT_FALSE(t.columnValues().contains("timezone"));
    EXPECT_FALSE(t.columnValues().contains("parent_id"));

    IndependentTasksCompanion c;
    EXPECT_TRUE(c.columnValues().empty());
    // Assigning nullopt makes a slot present with a null in it; it does not make the slot absent.
    // That is why these two lines and the rowid add up to three entries. To leave a column out
    // again, absent() has to be assigned.
    c.timezone = std::nullopt;
    c.parentId = std::nullopt;
    c.rowid = 4;
    const SqlColumns v = c.columnValues();
    ASSERT_EQ(v.size(), 3u);
    // The same null becomes two SQL values: the zone's converter turns it into '', while parent_id
    // is a plain NULL. The rowid comes after the table's own columns, whatever order the slots
    // were set in.
    EXPECT_EQ(*v.find("timezone"), SqlValue(std::string()));
    EXPECT_EQ(*v.find("parent_id"), SqlValue(SqlNull{}));
    EXPECT_EQ(v.entries().back().first, "rowid");
}

// Rows unequal after a round trip, hashes that disagree with equality, or a rowid slot where the
// table has none.
TEST(RowValueTest, EqualityHashAndCompanionTextForms) {
    GlobalOrder a{};
    a.uuid = kA;
    // The same id is made in two ways, from bytes for one row and from text for the other. Rows
    // equal in value must be equal and hash alike regardless of how the uuid was built, as
    // containers keyed by hash need.
    a.entityUuid = Uuid::fromBytes(kB.toBytes());
    GlobalOrder b = a;
    b.entityUuid = Uuid::parse(kB.toString());
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GlobalOrder>{}(a), std::hash<GlobalOrder>{}(b));
    // A single differing field is enough to make rows unequal. The hashes are not compared after
    // this, because unequal rows may share a hash.
    b.seq = 1;
    EXPECT_NE(a, b);

    // The text ends with diff, without a rowid slot: this table has an id of its own, as devices
    // has. The order companion at the end of the test does have the slot, as its last one.
    EXPECT_EQ(toString(PlanStateInDaysCompanion{}),
              "PlanStateInDaysCompanion(timezone: Value.absent(), id: Value.absent(), planPk: Value.absent(), "
              "date: Value.absent(), status: Value.absent(), needDel: Value.absent(), diff: Value.absent())");
    DevicesCompanion d;
    // A present null prints as "Value(null)" and an unset slot as "Value.absent()", so the text
    // shows whether a write would clear the column or leave it alone.
    d.lastUploadAt = std::nullopt;
    EXPECT_EQ(toString(d),
              "DevicesCompanion(id: Value.absent(), appId: Value.absent(), name: Value.absent(), "
              "identity: Value.absent(), uri: Value.absent(), lastUploadAt: Value(null), "
              "lastDownloadAt: Value.absent(), createdAt: Value.absent())");
    const std::string orders = toString(GlobalOrdersCompanion{});
    // Compares the tail alone, taken by length from the end, so columns added earlier in the table
    // don't break this check.
    EXPECT_EQ(orders.substr(orders.size() - std::string("rowid: Value.absent())").size()), "rowid: Value.absent())");
}

// Aliased table objects comparing equal to plain ones, or aliased columns qualified wrongly.
TEST(TableObjectTest, AliasesNameTheirColumnsThroughTheAlias) {
    // Two separate objects must be equal and hash alike: what counts is the table and its alias,
    // not the object's address.
    const IndependentTasksTable plain, plain2;
    // The name is chosen for its use: in an SQLite upsert, excluded is the row that could not be
    // inserted, so "excluded"."seq" means the incoming value. createAlias gives a new object and
    // leaves plain as it was, which the checks on plain below confirm.
    const IndependentTasksTable excluded = plain.createAlias("excluded");
    EXPECT_EQ(plain, plain2);
    EXPECT_EQ(plain.hash(), plain2.hash());
    EXPECT_FALSE(plain == excluded);
    // The alias changes how columns are qualified but not which table is meant, so both names have
    // to be kept.
    EXPECT_EQ(excluded.actualName(), "independent_tasks");
    EXPECT_EQ(excluded.aliasedName(), "excluded");
    EXPECT_EQ(excluded.qualified("seq"), "\"excluded\".\"seq\"");
    EXPECT_EQ(plain.qualified("seq"), "\"independent_tasks\".\"seq\"");
    EXPECT_EQ(plain.primaryKey(), (std::vector<std::string_view>{"uuid"}));
    EXPECT_EQ(DevicesTable().primaryKey(), (std::vector<std::string_view>{"id"}));
    // The two kinds of uniqueness are reported apart: this table lists its pair as a unique key,
    // while global_orders carries its pair as constraint text in SQL.
    EXPECT_EQ(EventsInDayTable().uniqueKeys(), (std::vector<std::vector<std::string_view>>{{"date", "timezone"}}));
    EXPECT_EQ(GlobalOrdersTable().customConstraints(), (std::vector<std::string_view>{"UNIQUE(entity_type, entity_uuid)"}));
}

// An upsert that inserts a second order row for an entity, or rewrites columns it should keep.
TEST(TableObjectTest, UpsertUpdatesOnlyTheNamedColumnsOfTheExistingRow) {
    // Must be in place before the first insert, since created_at is filled from the clock and
    // compared with its start at the end.
    test::FakeClockScope clock;
    auto conn = Connection::open(test::newDatabasePath("upsert"));
    openSchema(*conn);
    Tx tx(*conn, nullptr, Tx::Mode::singleStatements);
    const GlobalOrdersTable orders;
    // The conflict target has to match a unique constraint of the table, here UNIQUE(entity_type,
    // entity_uuid); SQLite refuses a target without one. The uuid is not part of it, so an order
    // row is found by its entity and not by its own key.
    const std::vector<std::string_view> target{"entity_type", "entity_uuid"};
    // Two sources feed the update after a conflict: columns in this companion get the fixed value
    // given, and columns named in fromExcluded take the value of the incoming row. Columns in
    // neither keep what the existing row has.
    GlobalOrdersCompanion set;
    set.syncStatus = SyncStatus::pending;
    const std::vector<std::string_view> fromExcluded{"seq"};
    orders.upsert(tx, GlobalOrdersCompanion::insert({.uuid = kA, .entityType = TaskType::task, .entityUuid = kB, .seq = 1}),
                  target, set, fromExcluded);
    // Moves the status away from pending. Without this the row would still hold its default, and
    // the later check could not tell whether the upsert had set the status.
    conn->exec("UPDATE global_orders SET sync_status = 'applied'");
    // Moves the fake time on by 5000 ms, so a created_at rewritten by the second upsert would read
    // 1767225605000 instead of the start.
    clock.clock().advance(std::chrono::seconds(5));
    // The new row brings a fresh uuid but the same entity, so it conflicts with the first. The
    // existing row must keep kA and its creation time, take seq 7 from the incoming row and go
    // back to pending.
    orders.upsert(tx,
                  GlobalOrdersCompanion::insert({.uuid = Uuid::generate(), .entityType = TaskType::task, .entityUuid = kB, .seq = 7}),
                  target, set, fromExcluded);
    const auto rows = orders.select(tx);
    // Stops the test if a second row was inserted; the indexing below also needs at least one row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uuid, kA);
    EXPECT_EQ(rows[0].seq, 7);
    EXPECT_EQ(rows[0].syncStatus, SyncStatus::pending);
    EXPECT_EQ(rows[0].createdAt, test::kFakeStartMs);
    // The same uuid under the other kind is another entity.
    orders.upsert(tx, GlobalOrdersCompanion::insert({.uuid = kB, .entityType = TaskType::pTask, .entityUuid = kB, .seq = 2}),
                  target, set, fromExcluded);
    // The row just added has its own uuid, kB, so it doesn't clash with kA on the primary key. The
    // pairs (task, kB) and (pTask, kB) differ, which leaves two rows.
    EXPECT_EQ(orders.select(tx).size(), 2u);
}

}  // namespace

// Bindings are kept between uses of a cached statement rather than cleared: a parameter a later
// use leaves unbound must still read as NULL, never as the earlier use's value, whether that
// value was copied or borrowed.
TEST(StatementTest, ParametersALaterUseLeavesUnboundAreNull) {
    auto conn = Connection::open(test::newDatabasePath("rebind"));
    // The numbered parameters are also the result, so the query returns exactly what is bound. The
    // first two blocks use this same text, which lets the second one get the cached statement with
    // its old bindings.
    const std::string sql = "SELECT ?1, ?2, ?3";
    // Steps once and returns the three columns as SQL literals. A leftover text would appear in
    // quotes, so it can't be mistaken for NULL.
    auto readAll = [](Statement& s) {
        std::vector<std::string> out;
        EXPECT_TRUE(s.step());
        for (int i = 0; i < 3; ++i) out.push_back(sqlValueText(s.value(i)));
        return out;
    };
    {
        // Declared before the statement, so it is destroyed after it. A borrowed value is not
        // copied, and its memory must stay valid for as long as the statement may read it.
        const SqlValue borrowed = std::string("borrowed");
        Statement s = conn->prepare(sql);
        s.bind(1, SqlValue(std::string("copied")));
        s.bindBorrowed(2, borrowed);
        s.bind(3, SqlValue(std::int64_t{7}));
        EXPECT_EQ(readAll(s), (std::vector<std::string>{"'copied'", "'borrowed'", "7"}));
    }
    {
        // Sets the third parameter alone. The first two held 'copied' and 'borrowed' in the block
        // above and must now read as NULL, while the third must give the new text and not the old
        // 7.
        Statement s = conn->prepare(sql);
        s.bind(3, SqlValue(std::string("third")));
        EXPECT_EQ(readAll(s), (std::vector<std::string>{"NULL", "NULL", "'third'"}));
    }
    {
        // The same rule for a statement kept through a slot held by the caller. Slot and blob are
        // declared outside the loop so that they outlive both statements.
        StatementSlot slot;
        const SqlValue blob = Blob{0x0a, 0x1b};
        for (int use = 0; use < 2; ++use) {
            Statement s = conn->prepare(sql, slot);
            // Bound in the first pass alone. The second pass prepares through the same slot
            // without binding, so x'0a1b' in its first column would be a value left over from the
            // first.
            if (use == 0) s.bindBorrowed(1, blob);
            EXPECT_EQ(readAll(s), (std::vector<std::string>{use == 0 ? "x'0a1b'" : "NULL", "NULL", "NULL"}));
        }
        // Shows that the slot was filled, so the passes above did go through it.
        EXPECT_NE(slot.entry, nullptr);
    }
}

// The check of a column set is kept per set: a set that lacks a required column must be refused
// on every insert, not only the first, and a complete set still goes in beside it.
TEST(InsertCheckTest, ASetMissingARequiredColumnIsRefusedEveryTime) {
    auto conn = Connection::open(test::newDatabasePath("set-check"));
    openSchema(*conn);
    Tx tx(*conn, nullptr, Tx::Mode::singleStatements);
    // Builds one day row with or without its date; the missing date is the sole reason for a
    // refusal. The date follows the uuid, 2026-01-01 for kA and 2026-01-02 for kB, because two
    // complete rows with the same day and zone would break the unique key.
    auto day = [](const Uuid& uuid, bool withDate) {
        EventsInDayCompanion c;
        c.uuid = uuid;
        c.planIsUpdated = false;
        c.timezone = std::optional<std::string>("UTC");
        if (withDate) c.date = std::string("2026-01-0") + (uuid == kA ? "1" : "2");
        return c;
    };
    // The first round checks the column set anew, and the later ones can meet a kept result. A
    // result remembered as good after the first refusal would let round 1 or 2 through to SQLite.
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(EventsInDayTable().insert(tx, day(kA, false)), InvalidDataError) << round;
    }
    // Uses the same uuid as the refused rows. It would fail on the primary key if one of them had
    // been written after all.
    EventsInDayTable().insert(tx, day(kA, true));
    // The incomplete set again, now after a complete one was accepted. The kept result of one set
    // must not stand in for the other.
    EXPECT_THROW(EventsInDayTable().insert(tx, day(kB, false)), InvalidDataError);
    EventsInDayTable().insert(tx, day(kB, true));
    // Just the two complete rows may be there, out of six attempts.
    EXPECT_EQ(conn->queryInteger("SELECT count(*) FROM events_in_day"), 2);
}
