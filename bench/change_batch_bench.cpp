// Applying downloaded changes against the same inserts through the plain SQLite C API on the same
// kind of file: 10,000 new tasks arriving as 100 pages of 100 changes, each page in its own
// transaction (the engine's page size). The batch also reads each change's JSON, runs one
// membership read per page and stores the cursor; the plain side only binds and inserts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "bench_files.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "platform/run.hpp"
#include "sync/change_batch.hpp"

using namespace ksv;

namespace {

// Turns made-up downloaded changes into rows of independent_tasks along two paths and times both.
// The first builds its pages with the timer paused, then gives each to applyChangeBatch in a
// transaction of its own, with a cursor that grows page by page. The second has no pages in
// memory: it makes the uuid and the text of each row as it binds them, so that work is inside its
// time. Both empty the table after each pass with the timer paused, so every pass inserts into a
// table without tasks.
constexpr int kPages = 100;
constexpr int kPerPage = 100;

// The number i sets the seq, the text and the time stamps: change 250 has seq 250, the content
// "Task number 250" and updated_at 1767225600250. The keys of data are the column names that the
// plain insert below also uses.
DownloadChange downloadedTask(int i) {
    DownloadChange c;
    c.entity = "independentTasks";
    c.operation = "add";
    c.uuid = Uuid::generate();
    c.version = 1;
    c.lastModifiedBy = "client-b";
    c.data = {{"timezone", ""},
              {"time_type", "floating"},
              {"start_at_utc", 0},
              {"local_date", "2026-03-01"},
              {"local_time", "08:00:00"},
              {"seq", i},
              {"content", "Task number " + std::to_string(i)},
              {"assign", "{}"},
              {"tags_joined", "a,b"},
              {"done", false},
              {"deleted", false},
              {"pg_reason", "proposed"},
              {"updated_at", 1767225600000 + i},
              {"created_at", 1767225600000 + i}};
    return c;
}

// Numbers run on across pages: entry 7 of page 3 is 3 * 100 + 7 = 307, so the seq values go from 0
// to 9,999 with no gap or repeat.
std::vector<std::vector<DownloadChange>> downloadedPages() {
    std::vector<std::vector<DownloadChange>> pages(kPages);
    for (int p = 0; p < kPages; ++p)
        for (int i = 0; i < kPerPage; ++i) pages[p].push_back(downloadedTask(p * kPerPage + i));
    return pages;
}

void BM_ApplyDownloaded10000_ChangeBatch(benchmark::State& state) {
    auto db = AppDatabase::forPath(bench::tempFile("batch.db"));
    // Read once before the loop, since each batch needs this id along with its cursor. It also
    // means the file is already open when timing starts.
    const std::string appId = runUntilComplete(db->deviceDao().syncServer())->appId;
    for (auto _ : state) {
        state.PauseTiming();
        const auto pages = downloadedPages();  // fresh uuids each round
        state.ResumeTiming();
        std::int64_t cursor = 0;
        for (const auto& page : pages) {
            // Moved before the page is applied, so the batch is given the position after its own
            // changes: 100 for the first page, 10,000 for the last.
            cursor += kPerPage;
            // The coroutine holds page and cursor by reference. Waiting for it here keeps them
            // alive and unchanged, and lets one page finish before the next begins.
            runUntilComplete(db->transaction([&](Tx& tx) -> Task<void> {
                co_await applyChangeBatch(tx, *db, page, cursor, appId, nullptr);
            }));
        }
        state.PauseTiming();
        runUntilComplete(db->run([&](Tx& tx) { db->independentTasks().deleteWhere(tx); }));
        EventLoop::instance().runUntilIdle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
}
BENCHMARK(BM_ApplyDownloaded10000_ChangeBatch)->Unit(benchmark::kMillisecond);

// Twenty columns and twenty marks. The bind calls below number them from 1 in this order, so a
// column added in the middle shifts every later number.
constexpr const char* kPlainTaskInsert =
    "INSERT INTO independent_tasks (uuid, updated_at, created_at, version, sync_status, last_modified_by, "
    "enable_sync, timezone, time_type, start_at_utc, local_date, local_time, seq, content, assign, style, "
    "tags_joined, done, deleted, pg_reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void BM_ApplyDownloaded10000_PlainSqlite(benchmark::State& state) {
    const auto path = bench::tempFile("batch-plain.db");
    // Lets AppDatabase create the file with its tables. The temporary object is destroyed at the
    // end of this statement, before the plain connection opens the same file.
    runUntilComplete(AppDatabase::forPath(path)->run([](Tx&) {}));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // WAL mode is stored in the file, but synchronous belongs to the connection and has to be set
    // on this one. With NORMAL in WAL mode a commit does not wait for a disk sync.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPlainTaskInsert, -1, &st, nullptr);
    for (auto _ : state) {
        for (int p = 0; p < kPages; ++p) {
            // Takes the write lock at once. One transaction per page gives 100 commits a pass, as
            // on the other side.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int k = 0; k < kPerPage; ++k) {
                const int i = p * kPerPage + k;
                const Uuid u = Uuid::generate();
                const std::string content = "Task number " + std::to_string(i);
                // SQLITE_TRANSIENT makes SQLite copy the value. The statement keeps its bindings
                // after a reset, while u and content are gone when this row is done.
                sqlite3_bind_blob(st, 1, u.bytes().data(), 16, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 2, 1767225600000 + i);
                sqlite3_bind_int64(st, 3, 1767225600000 + i);
                sqlite3_bind_int64(st, 4, 1);
                sqlite3_bind_text(st, 5, "applied", -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 6, "client-b", -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 7, 1);
                // Length 0 with a real pointer stores an empty string, unlike the style at
                // position 16, which is bound as NULL.
                sqlite3_bind_text(st, 8, "", 0, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 9, "floating", -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 10, 0);
                sqlite3_bind_text(st, 11, "2026-03-01", -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 12, "08:00:00", -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 13, i);
                sqlite3_bind_text(st, 14, content.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 15, "{}", -1, SQLITE_TRANSIENT);
                sqlite3_bind_null(st, 16);
                sqlite3_bind_text(st, 17, "a,b", -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 18, 0);
                sqlite3_bind_int64(st, 19, 0);
                sqlite3_bind_text(st, 20, "proposed", -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
                // A statement that has been stepped takes no new bindings until it is reset. The
                // old values stay bound, but each row sets all twenty again.
                sqlite3_reset(st);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM independent_tasks", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
}
BENCHMARK(BM_ApplyDownloaded10000_PlainSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
