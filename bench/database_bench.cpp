// The table layer against the same work through the plain SQLite C API on the same file:
// inserting 10,000 task rows in one transaction, and a live query's re-run after a one-row write
// (the write, the notice, the select of 200 rows mapped into row records).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "database/app_database.hpp"
#include "platform/run.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

using namespace ksv;

namespace {

// Runs two jobs, each once through the app's table layer and once by hand with SQLite, and main
// names the pairs to runWithRatios. Every benchmark has a file of its own; for the plain ones
// AppDatabase creates it and closes it before a second connection opens it. In the live pair both
// sides start from the 200 rows that fill writes and change one row per pass. The layer then turns
// the event loop until its listener has been called, while the plain side runs its select directly
// and maps the rows into PlainTask through the small column helpers.
std::filesystem::path benchFile(const char* name) { return bench::tempFile(name); }

// All tasks share one local date, so the live queries, which filter on it, return every row. The
// seq is the number i, which the updates later use to find a single row.
IndependentTasksCompanion task(int i) {
    return IndependentTasksCompanion::insert({.uuid = Uuid::generate(),
                                              .timezone = std::nullopt,
                                              .timeType = "floating",
                                              .startAtUtc = 0,
                                              .localDate = "2026-03-01",
                                              .localTime = "08:00:00",
                                              .seq = i,
                                              .content = "Task number " + std::to_string(i),
                                              .assign = "{}",
                                              .tagsJoined = "a,b",
                                              .done = false,
                                              .deleted = false});
}

// Names fourteen columns. The others, such as version and pg_reason, take the defaults of the
// table, so each of them needs a default or must allow NULL.
constexpr const char* kPlainInsert =
    "INSERT INTO independent_tasks (uuid, updated_at, created_at, timezone, time_type, start_at_utc, local_date, "
    "local_time, seq, content, assign, tags_joined, done, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void BM_Insert10000_TableLayer(benchmark::State& state) {
    auto db = AppDatabase::forPath(benchFile("layer.db"));
    // Opens the file ahead of the loop; otherwise the first pass would pay for creating the
    // tables.
    runUntilComplete(db->run([](Tx&) {}));
    for (auto _ : state) {
        // The rows are built by task(i) inside the transaction, so making uuids and strings is
        // timed here just as it is on the plain side.
        runUntilComplete(db->transaction([&](Tx& tx) {
            for (int i = 0; i < 10000; ++i) db->independentTasks().insert(tx, task(i));
        }));
        state.PauseTiming();
        runUntilComplete(db->run([&](Tx& tx) { db->independentTasks().deleteWhere(tx); }));
        // Runs what the insert and the delete left on the event loop, so that it does not fall
        // into the time of the next pass.
        EventLoop::instance().runUntilIdle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Insert10000_TableLayer)->Unit(benchmark::kMillisecond);

void BM_Insert10000_PlainSqlite(benchmark::State& state) {
    const auto path = benchFile("plain.db");
    runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Set again for this connection, because the synchronous setting is not kept in the file.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // Prepared once and reused for every row, so parsing the SQL is not part of the time.
    sqlite3_prepare_v2(db, kPlainInsert, -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 10000; ++i) {
            // The same values the table layer builds: a fresh uuid, the time, the texts.
            const Uuid u = Uuid::generate();
            const std::string content = "Task number " + std::to_string(i);
            const std::int64_t now = nowEpochMs();
            sqlite3_bind_blob(st, 1, u.bytes().data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, now);
            sqlite3_bind_int64(st, 3, now);
            sqlite3_bind_text(st, 4, "", 0, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, "floating", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 6, 0);
            sqlite3_bind_text(st, 7, "2026-03-01", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 8, "08:00:00", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 9, i);
            sqlite3_bind_text(st, 10, content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 11, "{}", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 12, "a,b", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 13, 0);
            sqlite3_bind_int64(st, 14, 0);
            // An insert returns no rows, so SQLITE_DONE is the one good result. The reset that
            // follows is needed before the next row can be bound.
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM independent_tasks", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Insert10000_PlainSqlite)->Unit(benchmark::kMillisecond);

// Used in three places that must agree: the rows that fill writes, the range of seq the updates
// pick from, and the count checked at the end.
constexpr int kRows = 200;

void fill(AppDatabase& db) {
    runUntilComplete(db.transaction([&](Tx& tx) {
        for (int i = 0; i < kRows; ++i) db.independentTasks().insert(tx, task(i));
    }));
}

void BM_LiveQueryRerun_TableLayer(benchmark::State& state) {
    auto db = AppDatabase::forPath(benchFile("live.db"));
    fill(*db);
    // Both are written by the listener through references. They are declared before the
    // subscription and so outlive it.
    std::size_t seen = 0;
    int emissions = 0;
    // The table name tells the layer which writes should run this query again, so it has to match
    // the table the select reads.
    auto stream = db->watch<std::vector<IndependentTask>>({"independent_tasks"}, [&](Tx& tx) {
        return db->independentTasks().select(tx, "local_date = ?", std::vector<SqlValue>{std::string("2026-03-01")},
                                             "seq");
    });
    auto sub = stream.listen([&](const std::vector<IndependentTask>& rows) {
        seen = rows.size();
        ++emissions;
    });
    auto& loop = EventLoop::instance();
    // Delivers whatever the new subscription has queued, so that a first result is not mistaken
    // for the answer to the first write.
    loop.runUntilIdle();
    int n = 0;
    for (auto _ : state) {
        // Taken before the write, because the new result may already arrive while runUntilComplete
        // turns the loop. Read afterwards, the count could include it, and the wait below would
        // have nothing left to wait for.
        const int before = emissions;
        IndependentTasksCompanion change;
        change.content = "changed " + std::to_string(++n);
        runUntilComplete(db->run([&](Tx& tx) {
            // The row moves with each pass: n = 1 changes seq 1, n = 200 changes seq 0 and n = 201
            // changes seq 1 again. The remainder stays within 0 to 199, so the update finds
            // exactly one row.
            db->independentTasks().update(tx, change, "seq = ?", std::vector<SqlValue>{std::int64_t{n % kRows}});
        }));
        while (emissions == before) loop.iterate(false);
    }
    if (seen != kRows) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_LiveQueryRerun_TableLayer)->Unit(benchmark::kMicrosecond);

// The fields stand in the order of the columns in the plain select, which are read by position
// from 0 to 24. Optional fields keep a NULL apart from an empty or zero value; for the plain
// strings the two become the same.
struct PlainTask {
    Uuid uuid;
    std::int64_t updatedAt, createdAt, version;
    std::string syncStatus, lastModifiedBy;
    bool enableSync;
    std::string timezone, timeType;
    std::int64_t startAtUtc;
    std::string localDate, localTime;
    std::optional<Uuid> planPk;
    std::int64_t seq;
    std::string content, assign;
    std::optional<std::string> style;
    std::string tagsJoined;
    bool done, deleted;
    std::optional<Uuid> progressId, parentId;
    std::optional<std::int64_t> notificationId, completedAt;
    std::string pgReason;
};

// A NULL column gives a null pointer, returned here as an empty string. The length is asked for
// after the text, so that it counts the bytes of that text form, and using it keeps any zero byte
// inside the value.
std::string text(sqlite3_stmt* s, int i) {
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, i)) : std::string();
}
// The type is tested before the blob is read. The pointer SQLite gives belongs to the statement
// and lasts until the next step or reset, so the Uuid is made from it at once.
std::optional<Uuid> uuidOrNone(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return Uuid::fromBytes(static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i));
}
// sqlite3_column_int64 returns 0 for NULL, so without the type test a missing value would look
// like a stored 0.
std::optional<std::int64_t> intOrNone(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(s, i);
}

void BM_LiveQueryRerun_PlainSqlite(benchmark::State& state) {
    const auto path = benchFile("live-plain.db");
    // The temporary database lives until fill has returned and closes at the end of this
    // statement, so the rows are in place before the plain connection opens.
    fill(*AppDatabase::forPath(path));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "UPDATE independent_tasks SET content = ? WHERE seq = ?", -1, &update, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT uuid, updated_at, created_at, version, sync_status, last_modified_by, enable_sync, "
                       "timezone, time_type, start_at_utc, local_date, local_time, plan_pk, seq, content, assign, style, "
                       "tags_joined, done, deleted, progress_id, parent_id, notification_id, completed_at, pg_reason "
                       "FROM independent_tasks WHERE local_date = ? ORDER BY seq",
                       -1, &select, nullptr);
    int n = 0;
    std::size_t seen = 0;
    for (auto _ : state) {
        // Follows the same sequence of texts and rows as the layer's benchmark, so both sides
        // write the same changes.
        const std::string content = "changed " + std::to_string(++n);
        sqlite3_bind_text(update, 1, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, n % kRows);
        // No transaction is open, so the update commits by itself, and the time of each pass
        // includes that commit.
        sqlite3_step(update);
        sqlite3_reset(update);
        std::vector<PlainTask> rows;
        sqlite3_bind_text(select, 1, "2026-03-01", -1, SQLITE_TRANSIENT);
        while (sqlite3_step(select) == SQLITE_ROW) {
            PlainTask t;
            // The uuid is taken without a test, which relies on the column not being NULL; every
            // row here was inserted by fill with one.
            t.uuid = *uuidOrNone(select, 0);
            t.updatedAt = sqlite3_column_int64(select, 1);
            t.createdAt = sqlite3_column_int64(select, 2);
            t.version = sqlite3_column_int64(select, 3);
            t.syncStatus = text(select, 4);
            t.lastModifiedBy = text(select, 5);
            t.enableSync = sqlite3_column_int64(select, 6) != 0;
            t.timezone = text(select, 7);
            t.timeType = text(select, 8);
            t.startAtUtc = sqlite3_column_int64(select, 9);
            t.localDate = text(select, 10);
            t.localTime = text(select, 11);
            t.planPk = uuidOrNone(select, 12);
            t.seq = sqlite3_column_int64(select, 13);
            t.content = text(select, 14);
            t.assign = text(select, 15);
            // Stays empty for NULL. Calling text alone would turn a missing style into an empty
            // string.
            if (sqlite3_column_type(select, 16) != SQLITE_NULL) t.style = text(select, 16);
            t.tagsJoined = text(select, 17);
            t.done = sqlite3_column_int64(select, 18) != 0;
            t.deleted = sqlite3_column_int64(select, 19) != 0;
            t.progressId = uuidOrNone(select, 20);
            t.parentId = uuidOrNone(select, 21);
            t.notificationId = intOrNone(select, 22);
            t.completedAt = intOrNone(select, 23);
            t.pgReason = text(select, 24);
            rows.push_back(std::move(t));
        }
        // Makes the select ready to be bound and run again in the next pass.
        sqlite3_reset(select);
        seen = rows.size();
        // Keeps the compiler from dropping the mapping, since only the number of rows is used
        // afterwards. The rows are freed within the timed pass.
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(update);
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (seen != kRows) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_LiveQueryRerun_PlainSqlite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair gives the layer's benchmark first and the plain one second. The names are plain
    // strings, so renaming a benchmark function means changing it here as well; the compiler will
    // not notice a mismatch.
    return bench::runWithRatios(argc, argv,
                                {{"BM_Insert10000_TableLayer", "BM_Insert10000_PlainSqlite"},
                                 {"BM_LiveQueryRerun_TableLayer", "BM_LiveQueryRerun_PlainSqlite"}});
}
