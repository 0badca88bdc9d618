// The paths a large profile makes long, each beside its baseline in the same program, with the
// ratios printed at the end:
//   - the reminder candidates of 100,000 tasks (1,000 of them today): the bounded query through
//     the DAO, the same query through plain SQLite, and the unbounded read the sync used to make
//     (every open timed task of the history, each converted to a task);
//   - the page-title pass over N waiting clippings without links: the fetcher's pass, the same
//     batches through plain SQLite, and the former one-clipping-per-query loop that left out a
//     growing list of the clippings it had tried. The longest stretch of database work the
//     pass did without giving the loop back is reported as max_step_ms;
//   - the pass's one read of a batch on its own (its longest database step), beside the same
//     statement through plain SQLite and the former statement that sorted whole rows;
//   - the head of a clipping category of N (the first rows its page shows), likewise.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "clippings/clipping_title_fetcher.hpp"
#include "clippings/web_title_fetcher.hpp"
#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "database/clipping_rows.hpp"
#include "database/task_dao.hpp"
#include "database/task_rows.hpp"
#include "engine/task_reminders.hpp"
#include "model/task_date_time.hpp"
#include "platform/run.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

using namespace ksv;

namespace {

constexpr std::int64_t kDayUs = 86400000000LL;
const char* const kToday = "2026-12-17";

// 100,000 open timed tasks with reminders: 1,000 today, the rest one day back per 100.
const std::filesystem::path& reminderFile() {
    static const std::filesystem::path path = [] {
        auto p = bench::tempFile("reminders.db");
        auto db = AppDatabase::forPath(p);
        const std::int64_t today = wallDate(*parseLocalDate(kToday)).microsecondsSinceEpoch();
        std::vector<TaskModel> tasks;
        for (int i = 0; i < 100000; ++i) {
            const std::int64_t at = i < 1000 ? today + (6 * 60 + i % 900) * 60000000LL
                                             : today - (1 + (i - 1000) / 100) * kDayUs + 9 * 3600000000LL;
            TaskCreation values;
            values.content = "Task " + std::to_string(i);
            values.startTime = DateTime::fromEpochMicros(at, true);
            values.seq = i + 1;
            StyleModel style;
            style.reminder = true;
            values.style = style;
            tasks.push_back(TaskModel::create(DateTime::fromEpochMicros(at, true), values));
            if (tasks.size() == 1000) {
                runUntilComplete(db->taskDao().insertTasks(std::move(tasks)));
                tasks.clear();
            }
        }
        return p;
    }();
    return path;
}

std::string reminderBound() {
    const WallTime now(Duration(wallDate(*parseLocalDate(kToday)).microsecondsSinceEpoch() + 10 * 3600000000LL));
    return earliestReminderDate(now);
}

void BM_ReminderCandidates_Dao(benchmark::State& state) {
    auto db = AppDatabase::forPath(reminderFile());
    const std::string bound = reminderBound();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = runUntilComplete(db->run([&](Tx& tx) { return db->taskDao().reminderCandidates(tx, bound); })).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReminderCandidates_Dao)->Unit(benchmark::kMicrosecond);

// The former read: no date bound, every row converted.
void BM_ReminderCandidates_Unbounded(benchmark::State& state) {
    auto db = AppDatabase::forPath(reminderFile());
    const auto& table = db->independentTasks();
    const std::string sql = "SELECT " + table.selectColumns() + " FROM " + table.fromClause() +
                            " WHERE deleted = 0 AND done = 0 AND parent_id IS NULL AND local_date <> '' AND "
                            "local_time <> ''";
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = runUntilComplete(db->run([&](Tx& tx) {
                   auto read = table.reader();
                   std::vector<TaskModel> out;
                   tx.query(sql, {}, [&](const ResultRow& r) { out.push_back(taskFromRow(read(r))); });
                   return out;
               })).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReminderCandidates_Unbounded)->Unit(benchmark::kMicrosecond);

// The bounded query through the C API, every column read.
void BM_ReminderCandidates_PlainSqlite(benchmark::State& state) {
    (void)reminderFile();
    sqlite3* db = nullptr;
    sqlite3_open(reminderFile().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM independent_tasks WHERE deleted = 0 AND done = 0 AND parent_id IS NULL AND "
                       "local_date <> '' AND local_time <> '' AND (local_date >= ? OR notification_id IS NOT NULL)",
                       -1, &stmt, nullptr);
    const std::string bound = reminderBound();
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, bound.c_str(), -1, SQLITE_STATIC);
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
            }
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_ReminderCandidates_PlainSqlite)->Unit(benchmark::kMicrosecond);

// ---- the page-title pass ----

std::filesystem::path clippingFile(int count) {
    auto p = bench::tempFile("clippings-" + std::to_string(count) + ".db");
    auto db = AppDatabase::forPath(p);
    std::vector<Clipping> rows;
    for (int i = 0; i < count; ++i) {
        Clipping c = Clipping::create(std::nullopt, "Clipping " + std::to_string(i) + " without a link", true);
        c.seq = 32 * (i + 1);
        rows.push_back(std::move(c));
        if (rows.size() == 1000 || i + 1 == count) {
            runUntilComplete(db->clippingDao().insertAll(std::move(rows)));
            rows.clear();
        }
    }
    return p;
}

void makeAllWaitAgain(AppDatabase& db) {
    runUntilComplete(db.run([](Tx& tx) { tx.execute("UPDATE clipping_items SET processed_status = 'unprocessed'"); }));
    EventLoop::instance().runUntilIdle();
}

void BM_TitlePass_Batched(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto db = AppDatabase::forPath(clippingFile(count));
    ClippingTitleFetcher fetcher(*db, std::make_shared<WebTitleFetcher>());
    for (auto _ : state) {
        runUntilComplete(fetcher.fetchPending({}));
        state.PauseTiming();
        makeAllWaitAgain(*db);
        state.ResumeTiming();
    }
    // The pass's own record of its longest stretch of database work between two turns of the loop.
    state.counters["max_step_ms"] = fetcher.longestStepMs();
}
BENCHMARK(BM_TitlePass_Batched)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The conditions of a batch of waiting clippings older than the cursor (?1 created_at, ?2 rowid).
#define KSV_TITLE_BATCH_WHERE                                                                          \
    "deleted = 0 AND last_modified_by = '' AND sync_status <> 'conflict' AND processed_status = "     \
    "'unprocessed' AND (category_id IS NULL OR category_id IN (SELECT uuid FROM clipping_categories " \
    "WHERE should_process = 1)) AND (created_at < ?1 OR (created_at = ?1 AND rowid < ?2))"
// The batch as the pass reads it: the newest keys first, then those rows by rowid.
constexpr const char* kTitleBatchSql =
    "SELECT *, rowid FROM clipping_items WHERE rowid IN (SELECT rowid FROM clipping_items WHERE " KSV_TITLE_BATCH_WHERE
    " ORDER BY created_at DESC, rowid DESC LIMIT 256) ORDER BY created_at DESC, rowid DESC";
// The same batch sorted as whole rows, the statement the pass used to run.
constexpr const char* kTitleBatchWholeRowSql =
    "SELECT *, rowid FROM clipping_items WHERE " KSV_TITLE_BATCH_WHERE
    " ORDER BY created_at DESC, rowid DESC LIMIT 256";

sqlite3* openPlainClippingFile(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    return db;
}

// Every column of the current row as text, as the program copies them out.
std::vector<std::string> plainRowTexts(sqlite3_stmt* select, int columns) {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
        row.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select, c)));
    }
    return row;
}

// One batch read of N waiting clippings, the first of a pass (the one that sorts the most rows):
// the longest database step of the pass. Through the DAO, and through the C API with the same
// statement and with the former whole-row sort.
void BM_TitleBatchRead_Dao(benchmark::State& state) {
    auto db = AppDatabase::forPath(clippingFile(static_cast<int>(state.range(0))));
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = runUntilComplete(db->clippingDao().waitingForTitles(std::nullopt, false, false, std::nullopt, 256)).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TitleBatchRead_Dao)->Arg(10000)->Unit(benchmark::kMillisecond);

// One statement run over and over on its own connection, every row copied out; ?1 and ?2 (where
// it has them) are the cursor of a pass that has not started.
void plainBatchRead(benchmark::State& state, const char* sql) {
    sqlite3* db = openPlainClippingFile(clippingFile(static_cast<int>(state.range(0))));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
    const int columns = sqlite3_column_count(select);
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(select, 1, INT64_MAX);
        sqlite3_bind_int64(select, 2, INT64_MAX);
        std::vector<std::vector<std::string>> read;
        while (sqlite3_step(select) == SQLITE_ROW) read.push_back(plainRowTexts(select, columns));
        sqlite3_reset(select);
        rows = read.size();
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void BM_TitleBatchRead_PlainSqlite(benchmark::State& state) { plainBatchRead(state, kTitleBatchSql); }
BENCHMARK(BM_TitleBatchRead_PlainSqlite)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TitleBatchRead_WholeRowSort(benchmark::State& state) { plainBatchRead(state, kTitleBatchWholeRowSql); }
BENCHMARK(BM_TitleBatchRead_WholeRowSort)->Arg(10000)->Unit(benchmark::kMillisecond);

// The head of a clipping category of N, as its page first shows it (151 rows by seq): the live
// query through the DAO, from its first listener to its first list; its statement through the C
// API; and that statement with its sort kept to the rows' keys, as the title pass reads. The keys
// gain nothing here: the table is stored in seq order, so after the first 151 rows every row is
// turned away by one compare and no whole row is copied into the sort.
constexpr std::size_t kCategoryHeadRows = 151;

void BM_ClippingCategoryHead_Dao(benchmark::State& state) {
    auto db = AppDatabase::forPath(clippingFile(static_cast<int>(state.range(0))));
    std::size_t rows = 0;
    for (auto _ : state) {
        bool got = false;
        const Subscription listening =
            db->clippingDao().watchItems(std::nullopt, false, kCategoryHeadRows).listen([&](const std::vector<Clipping>& list) {
                rows = list.size();
                got = true;
            });
        while (!got) EventLoop::instance().iterate(true);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ClippingCategoryHead_Dao)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr const char* kCategoryHeadSql =
    "SELECT * FROM clipping_items WHERE category_id IS NULL AND deleted = 0 ORDER BY seq ASC, rowid ASC LIMIT 151";
constexpr const char* kCategoryHeadKeysFirstSql =
    "SELECT * FROM clipping_items WHERE rowid IN (SELECT rowid FROM clipping_items WHERE category_id IS NULL AND "
    "deleted = 0 ORDER BY seq ASC, rowid ASC LIMIT 151) ORDER BY seq ASC, rowid ASC";

void BM_ClippingCategoryHead_PlainSqlite(benchmark::State& state) { plainBatchRead(state, kCategoryHeadSql); }
BENCHMARK(BM_ClippingCategoryHead_PlainSqlite)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ClippingCategoryHead_KeysFirst(benchmark::State& state) { plainBatchRead(state, kCategoryHeadKeysFirstSql); }
BENCHMARK(BM_ClippingCategoryHead_KeysFirst)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same batches through the C API: one select of 256 and a transaction of updates per 32.
void BM_TitlePass_PlainSqlite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    sqlite3* db = openPlainClippingFile(clippingFile(count));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kTitleBatchSql, -1, &select, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE clipping_items SET processed_status = 'processed', info = '{}', updated_at = ?, "
                       "sync_status = 'pending' WHERE uuid = ? AND updated_at = ? AND content = ? AND deleted = 0 AND "
                       "last_modified_by = '' AND sync_status <> 'conflict' AND processed_status IN ('unprocessed', "
                       "'failed')",
                       -1, &update, nullptr);
    const int columns = sqlite3_column_count(select);
    for (auto _ : state) {
        std::int64_t createdAt = INT64_MAX, rowid = INT64_MAX;
        for (;;) {
            sqlite3_bind_int64(select, 1, createdAt);
            sqlite3_bind_int64(select, 2, rowid);
            std::vector<std::vector<std::string>> rows;
            while (sqlite3_step(select) == SQLITE_ROW) {
                std::vector<std::string> row = plainRowTexts(select, columns);
                createdAt = sqlite3_column_int64(select, 2);
                rowid = sqlite3_column_int64(select, columns - 1);
                rows.push_back(std::move(row));
            }
            sqlite3_reset(select);
            if (rows.empty()) break;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto& row = rows[i];
                if (i % 32 == 0) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                sqlite3_bind_int64(update, 1, createdAt + 1);
                sqlite3_bind_blob(update, 2, row[0].data(), static_cast<int>(row[0].size()), SQLITE_STATIC);
                sqlite3_bind_text(update, 3, row[1].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(update, 4, row[7].c_str(), -1, SQLITE_STATIC);
                sqlite3_step(update);
                sqlite3_reset(update);
                if (i % 32 == 31 || i + 1 == rows.size()) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
        }
        state.PauseTiming();
        sqlite3_exec(db, "UPDATE clipping_items SET processed_status = 'unprocessed'", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    sqlite3_close(db);
}
BENCHMARK(BM_TitlePass_PlainSqlite)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The former pass: one clipping per query, the tried ones left out as a growing JSON list, one
// write per clipping. Quadratic and worse, so only the small sizes.
void BM_TitlePass_ExclusionList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto db = AppDatabase::forPath(clippingFile(count));
    const auto& table = db->clippingItems();
    const std::string sql = "SELECT " + table.selectColumns() + " FROM " + table.fromClause() +
                            " WHERE deleted = 0 AND last_modified_by = '' AND sync_status <> 'conflict' AND "
                            "processed_status = 'unprocessed' AND (category_id IS NULL OR category_id IN (SELECT uuid "
                            "FROM clipping_categories WHERE should_process = 1)) AND hex(uuid) NOT IN (SELECT value "
                            "FROM json_each(?)) ORDER BY created_at DESC, rowid DESC LIMIT 1";
    for (auto _ : state) {
        std::set<Uuid> tried;
        for (;;) {
            std::string list = "[";
            for (const Uuid& u : tried) {
                if (list.size() > 1) list += ',';
                list += '"';
                for (std::uint8_t b : u.bytes()) {
                    static constexpr char kDigits[] = "0123456789ABCDEF";
                    list += kDigits[b >> 4];
                    list += kDigits[b & 0x0F];
                }
                list += '"';
            }
            list += ']';
            auto next = runUntilComplete(db->run([&](Tx& tx) {
                auto read = table.reader();
                std::vector<Clipping> out;
                const std::vector<SqlValue> params{list};
                tx.query(sql, params, [&](const ResultRow& r) { out.push_back(clippingFromRow(read(r))); });
                return out;
            }));
            if (next.empty()) break;
            tried.insert(*next.front().uuid);
            runUntilComplete(db->clippingDao().setTitleResult(next.front(), ClippingTitleStatus::processed, {}));
        }
        state.PauseTiming();
        makeAllWaitAgain(*db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TitlePass_ExclusionList)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv,
                                {{"BM_ReminderCandidates_Dao", "BM_ReminderCandidates_PlainSqlite"},
                                 {"BM_TitleBatchRead_Dao/10000", "BM_TitleBatchRead_PlainSqlite/10000"},
                                 {"BM_TitleBatchRead_WholeRowSort/10000", "BM_TitleBatchRead_PlainSqlite/10000"},
                                 {"BM_ClippingCategoryHead_Dao/10000", "BM_ClippingCategoryHead_PlainSqlite/10000"},
                                 {"BM_ClippingCategoryHead_KeysFirst/10000", "BM_ClippingCategoryHead_PlainSqlite/10000"},
                                 {"BM_ReminderCandidates_Unbounded", "BM_ReminderCandidates_Dao"},
                                 {"BM_TitlePass_Batched/1000/iterations:3", "BM_TitlePass_PlainSqlite/1000/iterations:3"},
                                 {"BM_TitlePass_Batched/3000/iterations:3", "BM_TitlePass_PlainSqlite/3000/iterations:3"},
                                 {"BM_TitlePass_Batched/10000/iterations:3", "BM_TitlePass_PlainSqlite/10000/iterations:3"},
                                 {"BM_TitlePass_ExclusionList/1000/iterations:1", "BM_TitlePass_Batched/1000/iterations:3"},
                                 {"BM_TitlePass_ExclusionList/3000/iterations:1", "BM_TitlePass_Batched/3000/iterations:3"}});
}
