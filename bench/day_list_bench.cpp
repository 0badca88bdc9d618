// The day list of tasks (tasks of one date joined with their order rows, mapped into list
// entries) with 1,000, 10,000 and 100,000 tasks in the file, each day holding 50 of them,
// beside the same SQL through the plain SQLite C API reading the same columns.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <random>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/run.hpp"
#include "bench_files.hpp"

using namespace ksv;

namespace {

constexpr int kPerDay = 50;
const CivilDate kFirstDay{2026, 1, 1};

std::filesystem::path benchFile(const std::string& name) { return bench::tempFile(name); }

// One file per size, filled once: floating tasks, and every fifth one absolute in Berlin.
const std::filesystem::path& fileWith(int tasks) {
    static std::map<int, std::filesystem::path> files;
    auto it = files.find(tasks);
    if (it != files.end()) return it->second;
    const auto path = benchFile("days-" + std::to_string(tasks) + ".db");
    auto db = AppDatabase::forPath(path);
    std::vector<TaskModel> all;
    all.reserve(tasks);
    for (int i = 0; i < tasks; ++i) {
        const CivilDate day = kFirstDay.plusDays(i / kPerDay);
        TaskCreation v;
        v.content = "Task " + std::to_string(i);
        v.seq = 1024 * (i % kPerDay + 1);
        v.startTime = wallDateTime({{0, 1, 1}, 8 + i % 12, 0, 0, 0});
        if (i % 5 == 0) v.timezone = "Europe/Berlin";
        all.push_back(TaskModel::create(wallDate(day), v));
    }
    runUntilComplete(db->taskDao().insertTasks(all));
    return files.emplace(tasks, path).first->second;
}

// The middle day of the file.
CivilDate queriedDay(int tasks) { return kFirstDay.plusDays(tasks / kPerDay / 2); }

void BM_DayList_Dao(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    auto db = AppDatabase::forPath(fileWith(tasks));
    const CivilDate day = queriedDay(tasks);
    std::size_t seen = 0;
    for (auto _ : state) {
        const auto list = runUntilComplete(db->taskOrderDao().taskWrappersOfDate(day, std::string("Europe/Berlin")));
        seen = list.size();
        benchmark::DoNotOptimize(list);
    }
    if (seen != kPerDay) state.SkipWithError("wrong entry count");
}
BENCHMARK(BM_DayList_Dao)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same statement and parameters, stepped and read column by column into plain values.
void BM_DayList_PlainSqlite(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    const auto& path = fileWith(tasks);
    const SqlQuery q = TaskOrderDao::tasksOfDateQuery(queriedDay(tasks), std::string("Europe/Berlin"));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) state.SkipWithError("prepare failed");
    struct Row {
        std::vector<std::uint8_t> uuid;
        std::int64_t seq, start;
        std::string content, localDate, localTime, timezone, assign, tags;
    };
    std::size_t seen = 0;
    for (auto _ : state) {
        int at = 1;
        for (const auto& p : q.params) {
            if (auto* s = std::get_if<std::string>(&p)) sqlite3_bind_text(st, at, s->c_str(), -1, SQLITE_TRANSIENT);
            if (auto* i = std::get_if<std::int64_t>(&p)) sqlite3_bind_int64(st, at, *i);
            ++at;
        }
        std::vector<Row> rows;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            for (int c = 0; c < n; ++c) {
                const std::string_view name = sqlite3_column_name(st, c);
                const auto text = [&] {
                    const auto* t = sqlite3_column_text(st, c);
                    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, c)) : std::string();
                };
                if (name == "independent_tasks.uuid") {
                    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
                    r.uuid.assign(b, b + sqlite3_column_bytes(st, c));
                } else if (name == "global_orders.seq") {
                    r.seq = sqlite3_column_int64(st, c);
                } else if (name == "independent_tasks.start_at_utc") {
                    r.start = sqlite3_column_int64(st, c);
                } else if (name == "independent_tasks.content") {
                    r.content = text();
                } else if (name == "independent_tasks.local_date") {
                    r.localDate = text();
                } else if (name == "independent_tasks.local_time") {
                    r.localTime = text();
                } else if (name == "independent_tasks.timezone") {
                    r.timezone = text();
                } else if (name == "independent_tasks.assign") {
                    r.assign = text();
                } else if (name == "independent_tasks.tags_joined") {
                    r.tags = text();
                }
            }
            rows.push_back(std::move(r));
        }
        sqlite3_reset(st);
        seen = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (seen != kPerDay) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_DayList_PlainSqlite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
