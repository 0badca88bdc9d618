// One page of the advanced search over 100,000 stored tasks, the first page and a page deep in the
// results (after the 50,000th), beside the same statement through the plain SQLite C API on the
// same file. The search goes through the results notifier's path (TaskDao::searchTasks: the
// condition built from the query, rows read into tasks); the plain side prepares the statement
// text the DAO ran, once, on a connection with the program's pragmas, binds, steps and reads the
// columns without building tasks.
//
// The tasks: start times spread over 1,000 days with many ties (a start shared by 25 tasks), a
// keyword in every task and a tag on every tenth.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "bench_files.hpp"
#include "database/app_database.hpp"
#include "database/migration.hpp"
#include "database/task_dao.hpp"
#include "model/search_model.hpp"
#include "platform/run.hpp"

using namespace ksv;

namespace {

constexpr int kTasks = 100'000;
constexpr int kDeepRow = 50'000;

constexpr const char* kSearchBenchInsert =
    "INSERT INTO independent_tasks (uuid, updated_at, created_at, version, sync_status, last_modified_by, "
    "enable_sync, timezone, time_type, start_at_utc, local_date, local_time, seq, content, assign, style, "
    "tags_joined, done, deleted, pg_reason) VALUES (?, ?, ?, 1, 'applied', '', 1, '', 'floating', ?, '2026-03-01', "
    "'09:00:00', ?, ?, '{}', NULL, ?, 0, ?, 'proposed')";

struct SearchBenchFile {
    std::filesystem::path path;
    // The cursor after the deep row, as the results notifier would hold it.
    SearchCursor deepCursor;
    std::string seedError;  // the first insert that failed
};

const SearchBenchFile& searchBenchFile() {
    static const SearchBenchFile file = [] {
        SearchBenchFile f;
        f.path = bench::tempFile("search.db");
        runUntilComplete(AppDatabase::forPath(f.path)->run([](Tx&) {}));  // the program's schema
        sqlite3* db = nullptr;
        sqlite3_open(f.path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kSearchBenchInsert, -1, &st, nullptr);
        for (int i = 0; i < kTasks; ++i) {
            const Uuid u = Uuid::generate();
            const std::string content = "Review chapter " + std::to_string(i) + " of the report";
            const std::int64_t start = 1'700'000'000'000 + static_cast<std::int64_t>(i / 25) * 3'456'000;
            sqlite3_bind_blob(st, 1, u.bytes().data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, 1'767'225'600'000 + i);
            sqlite3_bind_int64(st, 3, 1'767'225'600'000 + i);
            sqlite3_bind_int64(st, 4, start);
            sqlite3_bind_int64(st, 5, i % 7);
            sqlite3_bind_text(st, 6, content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 7, i % 10 == 0 ? "work,weekly" : "home", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 8, i % 13 == 0 ? 1 : 0);
            if (sqlite3_step(st) != SQLITE_DONE && f.seedError.empty()) f.seedError = sqlite3_errmsg(db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // The deep row in the search's order.
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT start_at_utc, seq, uuid FROM independent_tasks WHERE parent_id IS NULL "
                           "ORDER BY start_at_utc DESC, seq ASC, uuid ASC LIMIT 1 OFFSET ?",
                           -1, &q, nullptr);
        sqlite3_bind_int(q, 1, kDeepRow - 1);
        if (sqlite3_step(q) == SQLITE_ROW) {
            f.deepCursor.startAtUtc = sqlite3_column_int64(q, 0);
            f.deepCursor.seq = sqlite3_column_int64(q, 1);
            f.deepCursor.uuid = Uuid::fromBytes(static_cast<const std::uint8_t*>(sqlite3_column_blob(q, 2)), 16);
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        return f;
    }();
    return file;
}

// "Show Deleted" and a keyword that every task holds: every top-level task is a result.
SearchModel searchBenchQuery() {
    SearchModel q;
    q.keyword = "chapter";
    q.includeDeleted = true;
    return q;
}

void runSearchBench(benchmark::State& state, bool deep) {
    const SearchBenchFile& file = searchBenchFile();
    if (!file.seedError.empty()) {
        state.SkipWithError(file.seedError.c_str());
        return;
    }
    auto db = AppDatabase::forPath(file.path);
    const SearchModel query = searchBenchQuery();
    const std::optional<SearchCursor> cursor = deep ? std::optional<SearchCursor>(file.deepCursor) : std::nullopt;
    for (auto _ : state) {
        const auto page = runUntilComplete(db->taskDao().searchTasks(cursor, query));
        if (page.size() != static_cast<std::size_t>(TaskDao::kSearchPageSize)) state.SkipWithError("short page");
        benchmark::DoNotOptimize(page.data());
    }
}

void BM_SearchFirstPage_TaskDao(benchmark::State& state) { runSearchBench(state, false); }
void BM_SearchDeepPage_TaskDao(benchmark::State& state) { runSearchBench(state, true); }
BENCHMARK(BM_SearchFirstPage_TaskDao)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDeepPage_TaskDao)->Unit(benchmark::kMillisecond);

// The statement the DAO ran for this page, as it prepared it: the plain side runs that very text.
std::string daoSearchSql(const SearchBenchFile& file, bool deep) {
    auto db = AppDatabase::forPath(file.path);
    std::string sql;
    db->setStatementObserver([&sql](std::string_view text) {
        if (text.starts_with("SELECT") && text.find("LIKE") != std::string_view::npos) sql = std::string(text);
    });
    const std::optional<SearchCursor> cursor = deep ? std::optional<SearchCursor>(file.deepCursor) : std::nullopt;
    runUntilComplete(db->taskDao().searchTasks(cursor, searchBenchQuery()));
    return sql;
}

void runPlainSearchBench(benchmark::State& state, bool deep) {
    const SearchBenchFile& file = searchBenchFile();
    const std::string sql = daoSearchSql(file, deep);
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The connection set up as the program's is: the same journal, cache and temporary storage.
    for (std::string_view pragma : kConnectionPragmas)
        sqlite3_exec(db, std::string(pragma).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sql.empty() || sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError(sql.empty() ? "the DAO ran no search" : sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    const SearchCursor& c = file.deepCursor;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, "%chapter%", -1, SQLITE_STATIC);
        if (deep) {
            sqlite3_bind_int64(st, 2, c.startAtUtc);
            sqlite3_bind_int64(st, 3, c.startAtUtc);
            sqlite3_bind_int64(st, 4, c.seq);
            sqlite3_bind_int64(st, 5, c.seq);
            sqlite3_bind_blob(st, 6, c.uuid.bytes().data(), 16, SQLITE_STATIC);
        }
        int rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            const int columns = sqlite3_column_count(st);
            for (int i = 0; i < columns; ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_INTEGER) benchmark::DoNotOptimize(sqlite3_column_int64(st, i));
                else bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
            }
        }
        sqlite3_reset(st);
        if (rows != 20) state.SkipWithError("short page");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_SearchFirstPage_PlainSqlite(benchmark::State& state) { runPlainSearchBench(state, false); }
void BM_SearchDeepPage_PlainSqlite(benchmark::State& state) { runPlainSearchBench(state, true); }
BENCHMARK(BM_SearchFirstPage_PlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDeepPage_PlainSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
