// The day list of tasks (tasks of one date joined with their order rows, mapped into list
// entries) with 1,000, 10,000 and 100,000 tasks in the file, each day holding 50 of them,
// beside the same SQL through the plain SQLite C API reading the same columns.
//
// Then the drawn day list (DayTaskList on the timeline) of a day of 1,000 tasks in a real window:
// building the whole list once, from the day's entries to the list laid out and drawn, and the
// time from a committed write of one task to the updated list drawn (median of 100 writes),
// leaving the drawn day (the list destroyed), and scrolling it from its top to its end. Those
// need a display (run the program under xvfb-run) and are skipped without one.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>

#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "database/app_database.hpp"
#include "database/migration.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "tasks/day_list_model.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/task_tile.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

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

// The same statement and parameters on a connection opened and set as the program's, stepped and read
// into plain values: the columns the list shows, found by name once, as a lean reader would.
void BM_DayList_PlainSqlite(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    const auto& path = fileWith(tasks);
    const SqlQuery q = TaskOrderDao::tasksOfDateQuery(queriedDay(tasks), std::string("Europe/Berlin"));
    sqlite3* db = nullptr;
    // Opened as the program opens its connections: without SQLite's own locking around each call.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    for (auto pragma : kConnectionPragmas)
        sqlite3_exec(db, std::string(pragma).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, q.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) state.SkipWithError("prepare failed");
    struct Row {
        std::vector<std::uint8_t> uuid;
        std::int64_t seq, start;
        std::string content, localDate, localTime, timezone, assign, tags;
    };
    const auto at = [&](std::string_view name) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (name == sqlite3_column_name(st, c)) return c;
        state.SkipWithError("a column is missing");
        return 0;
    };
    const int uuidAt = at("independent_tasks.uuid"), seqAt = at("global_orders.seq"),
              startAt = at("independent_tasks.start_at_utc"), contentAt = at("independent_tasks.content"),
              dateAt = at("independent_tasks.local_date"), timeAt = at("independent_tasks.local_time"),
              zoneAt = at("independent_tasks.timezone"), assignAt = at("independent_tasks.assign"),
              tagsAt = at("independent_tasks.tags_joined");
    const auto text = [&](int c) {
        const auto* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, c)) : std::string();
    };
    std::size_t seen = 0;
    for (auto _ : state) {
        int bound = 1;
        for (const auto& p : q.params) {
            if (auto* s = std::get_if<std::string>(&p)) sqlite3_bind_text(st, bound, s->c_str(), -1, SQLITE_TRANSIENT);
            if (auto* i = std::get_if<std::int64_t>(&p)) sqlite3_bind_int64(st, bound, *i);
            ++bound;
        }
        std::vector<Row> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, uuidAt));
            r.uuid.assign(b, b + sqlite3_column_bytes(st, uuidAt));
            r.seq = sqlite3_column_int64(st, seqAt);
            r.start = sqlite3_column_int64(st, startAt);
            r.content = text(contentAt);
            r.localDate = text(dateAt);
            r.localTime = text(timeAt);
            r.timezone = text(zoneAt);
            r.assign = text(assignAt);
            r.tags = text(tagsAt);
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

// ---- the drawn list ---------------------------------------------------------------------------

// Today's 1,000 tasks: every third with a start time of its own (the others placed after the
// one before), 15 to 60 minutes each, every tenth a sub-task of the task before it, every
// seventh done; so the timeline has overlaps, crossings and free time to lay out.
constexpr int kDrawnTasks = 1000;
constexpr auto kDrawnWait = std::chrono::seconds(20);

using DrawnClock = std::chrono::steady_clock;

bool drawnListDisplay() {
    static const bool ok = [] {
        if (!gtk_init_check(nullptr, nullptr)) return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ok;
}

// Runs the loop until `done` holds; false after kDrawnWait.
bool drawnListSpin(const std::function<bool()>& done) {
    const auto deadline = DrawnClock::now() + kDrawnWait;
    while (!done() && DrawnClock::now() < deadline)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(50);
    return done();
}

// The program's providers over one database file and preference file, with the day list's
// settings (timeline on the left, no generation) and today shown; a window of the program's
// size that notes when it was drawn.
struct DrawnDay {
    DrawnDay() {
        const auto prefs = bench::tempFile("drawn-day-prefs.json");
        store = std::make_shared<PreferenceStore>(prefs);
        db = AppDatabase::forPath(bench::tempFile("drawn-day.db"));
        SettingsModel settings;
        settings.timezone = "UTC";
        settings.autoGenerateTasks = false;
        settings.timelinePosition = TimelinePosition::left;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(settings)));
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()),
            planInferProvider.overrideWithValue(std::shared_ptr<InferClient>())});
        today = container->read(dayClockProvider).calendarToday;
        container->notifier(selectedDateProvider).setDate(today);
        seed();

        window.set_default_size(900, 1000);
        window.signal_draw().connect(
            [this](const Cairo::RefPtr<Cairo::Context>&) {
                ++draws;
                lastDrawAt = DrawnClock::now();
                if (!drawnAt && drawnWhen && drawnWhen()) drawnAt = DrawnClock::now();
                return false;
            },
            true);
        window.show();
        drawnListSpin([this] { return draws > 0; });
    }

    void seed() {
        auto body = [this](Tx& tx) {
            std::optional<Uuid> parent;
            for (int i = 0; i < kDrawnTasks; ++i) {
                TaskCreation v;
                v.content = "Task " + std::to_string(i) + " of the day";
                v.seq = 1024LL * (i + 1);
                if (i % 3 == 0) v.startTime = wallDateTime({today, 6 + (i / 3) % 16, (i * 7) % 60, 0, 0});
                StyleModel style;
                style.timeTaken = std::chrono::minutes(15 + (i % 4) * 15);
                v.style = style;
                const bool sub = i % 10 == 9 && parent;
                if (sub) v.parentId = parent;
                TaskModel t = TaskModel::create(wallDate(today), v);
                t.done = i % 7 == 3;
                const Uuid id = db->taskDao().insertTask(tx, t);
                if (!sub) {
                    parent = id;
                    topLevel.push_back(id);
                }
            }
        };
        runUntilComplete(db->transaction(body));
    }

    // The next draw at which `shown` holds is noted in drawnAt.
    void noteDrawWhen(std::function<bool()> shown) {
        drawnAt.reset();
        drawnWhen = std::move(shown);
    }
    // Waits for that draw; false after kDrawnWait.
    bool waitDrawn() {
        const bool ok = drawnListSpin([this] { return drawnAt.has_value(); });
        drawnWhen = nullptr;
        return ok;
    }

    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    CivilDate today;
    std::vector<Uuid> topLevel;  // the rows of the list, in order
    Gtk::Window window;
    int draws = 0;
    DrawnClock::time_point lastDrawAt;
    std::function<bool()> drawnWhen;
    std::optional<DrawnClock::time_point> drawnAt;
    // The list the writes go to; last, so it goes before the window and the providers.
    std::unique_ptr<DayTaskList> written;
};

DrawnDay& drawnDay() {
    static DrawnDay day;
    return day;
}

double drawnSeconds(DrawnClock::time_point from, DrawnClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Runs the loop until nothing is pending.
void drawnListIdle() {
    drawnListSpin([] { return g_main_context_pending(nullptr) == FALSE; });
}

// A new list of the day in the window, drawn; null when it was not drawn in time.
std::unique_ptr<DayTaskList> drawnListShown(DrawnDay& day) {
    auto list = std::make_unique<DayTaskList>(*day.container, *day.router, *day.db);
    day.window.add(list->widget());
    list->widget().show_all();
    DayTaskList* shown = list.get();
    day.noteDrawWhen([shown] { return shown->model() && shown->widget().get_mapped(); });
    if (!day.waitDrawn()) return nullptr;
    drawnListIdle();
    return list;
}

// The drawn day, its entries kept in the provider by `keep` between lists, so the figures leave
// out the query (BM_DayList_Dao measures it); null, the benchmark skipped, without a display or
// when the entries were not read.
DrawnDay* drawnDayHeld(benchmark::State& state, ProviderSubscription& keep) {
    if (!drawnListDisplay()) {
        state.SkipWithError("no display: run under xvfb-run");
        return nullptr;
    }
    DrawnDay& day = drawnDay();
    keep = day.container->listen(tasksProvider(false), [](const auto&, const auto&) {});
    if (!drawnListSpin([&] { return day.container->read(tasksProvider(false)).valueOrNull() != nullptr; })) {
        state.SkipWithError("the day's entries were not read");
        return nullptr;
    }
    return &day;
}

// The whole list built once: a new DayTaskList over the day's entries (read already, as the
// provider holds them while another list watches them), put in the window, laid out and drawn.
// built_ms is the part before the first layout.
void BM_DayList_BuildDrawn(benchmark::State& state) {
    ProviderSubscription keep;
    DrawnDay* ready = drawnDayHeld(state, keep);
    if (!ready) return;
    DrawnDay& day = *ready;
    std::size_t rows = 0, made = 0;
    double builtMs = 0;
    for (auto _ : state) {
        std::unique_ptr<DayTaskList> list;
        day.noteDrawWhen([&] { return list && list->model() && list->widget().get_mapped(); });
        const auto started = DrawnClock::now();
        list = std::make_unique<DayTaskList>(*day.container, *day.router, *day.db);
        day.window.add(list->widget());
        list->widget().show_all();
        builtMs += 1000 * drawnSeconds(started, DrawnClock::now());
        if (!day.waitDrawn()) {
            state.SkipWithError("the list was not drawn");
            return;
        }
        state.SetIterationTime(drawnSeconds(started, *day.drawnAt));
        rows = list->model()->rows.size();
        made = list->madeRowCount();
        day.window.remove();
        list.reset();
        drawnListIdle();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["made"] = static_cast<double>(made);
    // The part before the first layout: the list and its rows made and put in the window.
    state.counters["built_ms"] = builtMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DayList_BuildDrawn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Leaving the day: the drawn list taken out of the window and destroyed, to the next frame of the
// window without it. destroy_ms is the part spent destroying the list's widgets.
void BM_DayList_LeaveDrawn(benchmark::State& state) {
    ProviderSubscription keep;
    DrawnDay* ready = drawnDayHeld(state, keep);
    if (!ready) return;
    DrawnDay& day = *ready;
    double destroyMs = 0;
    for (auto _ : state) {
        std::unique_ptr<DayTaskList> list = drawnListShown(day);
        if (!list) {
            state.SkipWithError("the list was not drawn");
            return;
        }
        const int drawsBefore = day.draws;
        const auto started = DrawnClock::now();
        day.window.remove();
        list.reset();
        const auto destroyed = DrawnClock::now();
        if (!drawnListSpin([&] { return day.draws > drawsBefore; })) {
            state.SkipWithError("the window was not drawn again");
            return;
        }
        state.SetIterationTime(drawnSeconds(started, day.lastDrawAt));
        destroyMs += 1000 * drawnSeconds(started, destroyed);
        drawnListIdle();
    }
    state.counters["destroy_ms"] = destroyMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DayList_LeaveDrawn)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Scrolling the drawn day from its top to its end, half a page at a time: the time of a step
// is from the move to the first frame drawn at the new place (its median over the way down);
// then the step settles (the rows ahead made and laid out, frames drawn) before the next one.
// step_max_ms is the slowest step, settle_ms the median time until the loop is idle again, and
// made_max the most rows made at once.
void BM_DayList_ScrollDrawn(benchmark::State& state) {
    ProviderSubscription keep;
    DrawnDay* ready = drawnDayHeld(state, keep);
    if (!ready) return;
    DrawnDay& day = *ready;
    std::unique_ptr<DayTaskList> list = drawnListShown(day);
    if (!list) {
        state.SkipWithError("the list was not drawn");
        return;
    }
    auto* scroller = static_cast<Gtk::ScrolledWindow*>(
        Glib::wrap(gtk_widget_get_ancestor(GTK_WIDGET(list->rowWidgetOf(list->shownOrder().front())->gobj()),
                                           GTK_TYPE_SCROLLED_WINDOW)));
    Glib::RefPtr<Gtk::Adjustment> adj = scroller->get_vadjustment();
    std::vector<double> steps, settles;
    std::size_t mostMade = 0;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (auto _ : state) {
        adj->set_value(0);
        drawnListIdle();
        std::vector<double> way;
        while (adj->get_value() < adj->get_upper() - adj->get_page_size()) {
            const int drawsBefore = day.draws;
            const auto started = DrawnClock::now();
            adj->set_value(adj->get_value() + adj->get_page_size() / 2);
            if (!drawnListSpin([&] { return day.draws > drawsBefore; })) {
                state.SkipWithError("the scrolled list was not drawn");
                return;
            }
            way.push_back(drawnSeconds(started, day.lastDrawAt));
            drawnListIdle();
            settles.push_back(drawnSeconds(started, DrawnClock::now()));
            mostMade = std::max(mostMade, list->madeRowCount());
        }
        state.SetIterationTime(median(way));
        steps.insert(steps.end(), way.begin(), way.end());
    }
    state.counters["steps"] = static_cast<double>(steps.size()) / static_cast<double>(state.iterations());
    state.counters["step_max_ms"] = 1000 * *std::max_element(steps.begin(), steps.end());
    state.counters["settle_ms"] = 1000 * median(settles);
    state.counters["made_max"] = static_cast<double>(mostMade);
    day.window.remove();
    list.reset();
    drawnListIdle();
}
BENCHMARK(BM_DayList_ScrollDrawn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One committed write (a task's content) to the list drawn with it: the day's query runs again,
// the list's model is rebuilt and the row is updated in place. One write per repetition; the
// aggregates give the median of 100.
void BM_DayList_WriteToDrawn(benchmark::State& state) {
    if (!drawnListDisplay()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    DrawnDay& day = drawnDay();
    static int writes = 0;
    if (!day.written) {
        day.written = std::make_unique<DayTaskList>(*day.container, *day.router, *day.db);
        day.window.add(day.written->widget());
        day.written->widget().show_all();
        day.noteDrawWhen([&] { return day.written->model() && day.written->model()->rows.size() == day.topLevel.size(); });
        if (!day.waitDrawn()) {
            state.SkipWithError("the list was not drawn");
            return;
        }
    }
    DayTaskList* list = day.written.get();
    // The third row: on screen at the top of the list.
    const Uuid target = day.topLevel.at(2);
    for (auto _ : state) {
        auto task = runUntilComplete(day.db->taskDao().getTask(target));
        task->content = "Task 2 of the day, written " + std::to_string(++writes) + " times";
        const std::string written = task->content;
        day.noteDrawWhen([&] {
            const TaskTile* tile = list->tileOf(target);
            return tile && tile->entry().content() == written;
        });
        std::optional<DrawnClock::time_point> committed, rendered;
        const auto started = DrawnClock::now();
        Job job = start(day.db->taskDao().updateTask(*task), [&](Result<void> r) {
            if (!r.error()) committed = DrawnClock::now();
        });
        const bool drawn = drawnListSpin([&] {
            if (!rendered && day.drawnWhen && day.drawnWhen()) rendered = DrawnClock::now();
            return day.drawnAt.has_value();
        });
        day.drawnWhen = nullptr;
        if (!drawn || !committed || !rendered) {
            state.SkipWithError("the written row was not drawn");
            return;
        }
        state.SetIterationTime(drawnSeconds(*committed, std::max(*committed, *day.drawnAt)));
        state.counters["write_ms"] = 1000 * drawnSeconds(started, *committed);
        // From the commit to the row updated, before its frame is drawn.
        state.counters["rendered_ms"] = 1000 * drawnSeconds(*committed, std::max(*committed, *rendered));
    }
}
BENCHMARK(BM_DayList_WriteToDrawn)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv,
                                {{"BM_DayList_Dao/1000", "BM_DayList_PlainSqlite/1000"},
                                 {"BM_DayList_Dao/10000", "BM_DayList_PlainSqlite/10000"},
                                 {"BM_DayList_Dao/100000", "BM_DayList_PlainSqlite/100000"}});
}
