// One generation pass for 100 active plans against a local inference service that answers at
// once (a SoupServer on 127.0.0.1 in this process), beside the exchange with that service alone
// and beside the same inserts (tasks, order rows, plan states, day mark) through the plain
// SQLite C API in one transaction. Each pass generates the next date, so every pass does the
// whole work. Both files hold a history of earlier tasks (the argument: 10,000 is a year or so of
// use, 100,000 the large profile), and a pass's tasks are taken out again outside the timing, so
// the table a pass works on is the same size however many passes the library chooses to run.
#include <benchmark/benchmark.h>
#include <libsoup/soup.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "database/table_names.hpp"
#include "database/task_rows.hpp"
#include "engine/day_generation.hpp"
#include "engine/infer_core.hpp"
#include "model/json_read.hpp"
#include "model/task_date_time.hpp"
#include "platform/notification_service.hpp"
#include "platform/run.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

using namespace ksv;

namespace {

constexpr int kPlans = 100;

std::filesystem::path generationBenchFile(const std::string& name) { return bench::tempFile(name); }

// Answers every plan it is sent with "output" on every asked day.
void generationBenchAnswer(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
    SoupMessageBody* in = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(in);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const auto body = parseJsonBounded(std::string_view(data, size));
    g_bytes_unref(bytes);
    const int days = body["range"]["last_for_days"].get<int>();
    const CivilDate first = *parseLocalDate(body["range"]["start_from"].get<std::string>().substr(0, 10));
    const nlohmann::json state = {{"status", 1}, {"need_del", nullptr}, {"diff", nullptr}, {"code", 0}, {"content", ""}};
    nlohmann::json answer = nlohmann::json::array();
    for (int j = 0; j < days; ++j) {
        nlohmann::json states = nlohmann::json::array();
        for (std::size_t i = 0; i < body["plans"].size(); ++i) states.push_back(state);
        answer.push_back({{"date", formatDate(first.plusDays(j))}, {"plan_states", states}, {"tables", nullptr}});
    }
    const std::string text = answer.dump();
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(), text.size());
}

struct GenerationBenchService {
    GenerationBenchService() {
        server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, "/infer_state/", generationBenchAnswer, nullptr, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        GSList* uris = soup_server_get_uris(server);
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        InferApiConfig c;
        c.baseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
        c.apiVersion = "jsonv1";
        c.timezone = "UTC";
        client = std::make_shared<InferClient>(c);
    }
    SoupServer* server = nullptr;
    int port = 0;
    std::shared_ptr<InferClient> client;
};

GenerationBenchService& generationBenchService() {
    static GenerationBenchService service;
    return service;
}

// Arms nothing, so the figure is the pass alone.
class GenerationBenchReminders : public NotificationService {
protected:
    Task<void> arm(const ReminderRequest&) override { co_return; }
    Task<void> disarm(std::int64_t) override { co_return; }
    Task<void> show(std::int64_t, const std::string&, const std::string&, const std::string&) override { co_return; }
};

std::vector<Plan> generationBenchPlans() {
    std::vector<Plan> plans;
    for (int i = 0; i < kPlans; ++i) {
        Plan p;
        p.model.desc = "Plan " + std::to_string(i);
        DateRP rule;
        rule.every = TextList{"day"};
        p.model.trigger = {rule};
        p.model.at = std::to_string(6 + i % 14) + ":" + std::to_string(i % 60);
        p.model.tag = {"t" + std::to_string(i % 7)};
        p.seq = 1024 * (i + 1);
        plans.push_back(p);
    }
    return plans;
}

// The plain task insert both sides share: the pass's own rows and the history's.
constexpr const char* kPlainTaskInsert =
    "INSERT INTO independent_tasks (uuid, plan_pk, content, timezone, time_type, local_date, "
    "local_time, start_at_utc, tags_joined, seq, done, deleted, assign, style, "
    "created_at, updated_at) VALUES (?, ?, ?, '', 'floating', ?, '08:00:00', 0, 't1', ?, 0, 0, "
    "'{}', 'null', 0, 0)";
constexpr const char* kPlainOrderInsert =
    "INSERT INTO global_orders (uuid, entity_type, entity_uuid, seq, created_at, updated_at) "
    "VALUES (?, 'task', ?, ?, 0, 0)";

// Fills the file with `count` tasks (and their order rows) on the days before `before`, 30 a day,
// and gives the last rowids of the two tables, above which a pass's rows lie.
std::pair<std::int64_t, std::int64_t> seedGenerationHistory(const std::filesystem::path& path, std::int64_t count,
                                                            CivilDate before) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *task = nullptr, *order = nullptr;
    sqlite3_prepare_v2(db, kPlainTaskInsert, -1, &task, nullptr);
    sqlite3_prepare_v2(db, kPlainOrderInsert, -1, &order, nullptr);
    const Blob noPlan(16, 0);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string day = formatDate(before.plusDays(-1 - static_cast<int>(i / 30)));
        const Uuid t = Uuid::generate(), o = Uuid::generate();
        sqlite3_bind_blob(task, 1, t.bytes().data(), 16, SQLITE_TRANSIENT);
        sqlite3_bind_blob(task, 2, noPlan.data(), 16, SQLITE_STATIC);
        sqlite3_bind_text(task, 3, "Earlier task", -1, SQLITE_STATIC);
        sqlite3_bind_text(task, 4, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(task, 5, 1024 * (i % 30 + 1));
        sqlite3_step(task);
        sqlite3_reset(task);
        sqlite3_bind_blob(order, 1, o.bytes().data(), 16, SQLITE_TRANSIENT);
        sqlite3_bind_blob(order, 2, t.bytes().data(), 16, SQLITE_TRANSIENT);
        sqlite3_bind_int64(order, 3, 1024 * (i % 30 + 1));
        sqlite3_step(order);
        sqlite3_reset(order);
    }
    sqlite3_finalize(task);
    sqlite3_finalize(order);
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    auto lastRowid = [db](const char* sql) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
        const std::int64_t last = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
        sqlite3_finalize(q);
        return last;
    };
    const std::pair<std::int64_t, std::int64_t> last{
        lastRowid("SELECT coalesce(max(rowid), 0) FROM independent_tasks"),
        lastRowid("SELECT coalesce(max(rowid), 0) FROM global_orders")};
    sqlite3_close(db);
    return last;
}

// Takes out what passes added after the history: the table stays at the history's size.
constexpr const char* kDropPassTasks = "DELETE FROM independent_tasks WHERE rowid > ?";
constexpr const char* kDropPassOrders = "DELETE FROM global_orders WHERE rowid > ?";

std::unique_ptr<AppDatabase> generationBenchDatabase() {
    auto db = AppDatabase::forPath(generationBenchFile("generation.db"));
    runUntilComplete(db->planDao().insertAll(generationBenchPlans()));
    return db;
}

void initGenerationBench() {
    static bool done = false;
    if (done) return;
    done = true;
    runUntilComplete(InferCore::init());
    NotificationService::configure(std::make_shared<GenerationBenchReminders>());
}

void BM_GenerateDay_100Plans(benchmark::State& state) {
    initGenerationBench();
    auto db = generationBenchDatabase();
    SettingsModel settings;
    settings.timezone = "UTC";
    CivilDate date = ZoneTime::utc().dateOf(DateTime::now());
    const auto [lastTask, lastOrder] = seedGenerationHistory(*db->path(), state.range(0), date);
    std::int64_t built = 0;
    for (auto _ : state) {
        DayGenerationOptions options{settings, true, nullptr, {}};
        built += runUntilComplete(generateDayTasks(*db, date, generationBenchService().client, options));
        date = date.nextDay();
        state.PauseTiming();
        auto drop = [lastTask = lastTask, lastOrder = lastOrder](Tx& tx) {
            tx.execute(kDropPassTasks, table_names::params({lastTask}));
            tx.execute(kDropPassOrders, table_names::params({lastOrder}));
        };
        runUntilComplete(db->transaction(drop));
        state.ResumeTiming();
    }
    state.counters["tasks/pass"] = static_cast<double>(built) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GenerateDay_100Plans)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The exchange alone: the request for the 100 plans and the decoded answer of one day.
void BM_InferExchange_100Plans(benchmark::State& state) {
    const auto plans = generationBenchPlans();
    const DateTime start = DateTime::now();
    const CivilDate date = ZoneTime::utc().dateOf(start);
    for (auto _ : state) {
        auto day = runUntilComplete(generationBenchService().client->inferPlanStates(plans, start, date));
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_InferExchange_100Plans)->Unit(benchmark::kMillisecond);

// The same rows a pass writes, through the C API: 100 tasks, their order rows, 100 plan states
// and the day mark, in one transaction.
void BM_PlainInserts_100Tasks(benchmark::State& state) {
    const auto path = generationBenchFile("plain.db");
    {
        auto app = AppDatabase::forPath(path);
        runUntilComplete(app->planDao().insertAll(generationBenchPlans()));
    }
    CivilDate date{2026, 3, 1};
    const auto [lastTask, lastOrder] = seedGenerationHistory(path, state.range(0), date);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    std::vector<Blob> plans;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT uuid FROM plan_infos", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
        const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(q, 0));
        plans.emplace_back(b, b + sqlite3_column_bytes(q, 0));
    }
    sqlite3_finalize(q);
    sqlite3_stmt *task = nullptr, *order = nullptr, *planState = nullptr, *mark = nullptr;
    sqlite3_prepare_v2(db, kPlainTaskInsert, -1, &task, nullptr);
    sqlite3_prepare_v2(db, kPlainOrderInsert, -1, &order, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO plan_state_in_days (timezone, plan_pk, date, status, need_del) "
                       "VALUES ('', ?, ?, 1, 0)",
                       -1, &planState, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO events_in_day (uuid, timezone, date, plan_is_updated, created_at, updated_at) "
                       "VALUES (?, '', ?, 1, 0, 0)",
                       -1, &mark, nullptr);
    // A statement that fails makes the figure meaningless: stop with its message.
    auto stepped = [&](sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        return rc == SQLITE_DONE;
    };
    sqlite3_stmt *dropTasks = nullptr, *dropOrders = nullptr;
    sqlite3_prepare_v2(db, kDropPassTasks, -1, &dropTasks, nullptr);
    sqlite3_prepare_v2(db, kDropPassOrders, -1, &dropOrders, nullptr);
    sqlite3_bind_int64(dropTasks, 1, lastTask);
    sqlite3_bind_int64(dropOrders, 1, lastOrder);
    for (auto _ : state) {
        const std::string day = formatDate(date);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kPlans; ++i) {
            const Uuid t = Uuid::generate(), o = Uuid::generate();
            sqlite3_bind_blob(task, 1, t.bytes().data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_blob(task, 2, plans[static_cast<std::size_t>(i)].data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_text(task, 3, "Plan", -1, SQLITE_STATIC);
            sqlite3_bind_text(task, 4, day.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(task, 5, 1024 * (i + 1));
            if (!stepped(task)) break;
            sqlite3_bind_blob(order, 1, o.bytes().data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_blob(order, 2, t.bytes().data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_int64(order, 3, 1024 * (i + 1));
            if (!stepped(order)) break;
            sqlite3_bind_blob(planState, 1, plans[static_cast<std::size_t>(i)].data(), 16, SQLITE_TRANSIENT);
            sqlite3_bind_text(planState, 2, day.c_str(), -1, SQLITE_TRANSIENT);
            if (!stepped(planState)) break;
        }
        const Uuid m = Uuid::generate();
        sqlite3_bind_blob(mark, 1, m.bytes().data(), 16, SQLITE_TRANSIENT);
        sqlite3_bind_text(mark, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        stepped(mark);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        date = date.nextDay();
        state.PauseTiming();
        stepped(dropTasks);
        stepped(dropOrders);
        state.ResumeTiming();
    }
    for (auto* s : {task, order, planState, mark, dropTasks, dropOrders}) sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_PlainInserts_100Tasks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// The pass against the same rows inserted plainly, whole and without its exchange with the service.
int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* history : {"/10000", "/100000"}) {
        const std::string pass = std::string("BM_GenerateDay_100Plans") + history;
        const std::string plain = std::string("BM_PlainInserts_100Tasks") + history;
        pairs.emplace_back(pass, plain);
        pairs.emplace_back(pass + " - BM_InferExchange_100Plans", plain);
    }
    return bench::runWithRatios(argc, argv, std::move(pairs));
}
