// The paths a large profile makes long, each beside its baseline in the same program, with the
// ratios printed at the end:
//   - the reminder candidates of 100,000 tasks (1,000 of them today): the bounded query through
//     the DAO, the same query through plain SQLite, and the unbounded read the sync used to make
//     (every open timed task of the history, each converted to a task);
//   - the page-title pass over N waiting clippings without links: the fetcher's pass, the same
//     batches through plain SQLite, and the former one-clipping-per-query loop that left out a
//     growing list of the clippings it had tried. The longest stretch of database work the
//     pass did without giving the loop back is reported as max_step_ms.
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

// The same batches through the C API: one select of 256 and a transaction of updates per 32.
void BM_TitlePass_PlainSqlite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto path = clippingFile(count);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT *, rowid FROM clipping_items WHERE deleted = 0 AND last_modified_by = '' AND "
                       "sync_status <> 'conflict' AND processed_status = 'unprocessed' AND (category_id IS NULL OR "
                       "category_id IN (SELECT uuid FROM clipping_categories WHERE should_process = 1)) AND "
                       "(created_at < ?1 OR (created_at = ?1 AND rowid < ?2)) ORDER BY created_at DESC, rowid DESC "
                       "LIMIT 256",
                       -1, &select, nullptr);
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
                std::vector<std::string> row;
                for (int c = 0; c < columns; ++c) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
                    row.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select, c)));
                }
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
                                 {"BM_ReminderCandidates_Unbounded", "BM_ReminderCandidates_Dao"},
                                 {"BM_TitlePass_Batched/1000/iterations:3", "BM_TitlePass_PlainSqlite/1000/iterations:3"},
                                 {"BM_TitlePass_Batched/3000/iterations:3", "BM_TitlePass_PlainSqlite/3000/iterations:3"},
                                 {"BM_TitlePass_Batched/10000/iterations:3", "BM_TitlePass_PlainSqlite/10000/iterations:3"},
                                 {"BM_TitlePass_ExclusionList/1000/iterations:1", "BM_TitlePass_Batched/1000/iterations:3"},
                                 {"BM_TitlePass_ExclusionList/3000/iterations:1", "BM_TitlePass_Batched/3000/iterations:3"}});
}
