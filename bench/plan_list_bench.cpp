// The list of the plans page with 1,000 plans in a real window: showing it, from the plans given
// to every row made, placed and drawn, and one plan changed in a list that shows them all, to
// the loop idle again. Beside each, its baseline in the same run: a bare list box of 1,000 rows
// of one label each (the title), made at once, and one of those labels given a new text. The
// longest turn of the loop while the list is shown (step_max_ms) is what a user feels: the rows
// come in steps that give the loop back. These need a display (run the program under xvfb-run)
// and are skipped without one.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "database/app_database.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_list.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

using namespace ksv;

namespace {

constexpr int kPlans = 1000;
constexpr auto kWait = std::chrono::seconds(30);
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool display() {
    static const bool ok = [] {
        if (!gtk_init_check(nullptr, nullptr)) return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ok;
}

// Runs the loop until `done` holds and nothing is pending, noting its longest turn; false after
// kWait.
bool spin(const std::function<bool()>& done, double* longestMs = nullptr) {
    const auto deadline = Clock::now() + kWait;
    while (Clock::now() < deadline) {
        const auto before = Clock::now();
        const bool dispatched = g_main_context_iteration(nullptr, FALSE);
        if (dispatched && longestMs) *longestMs = std::max(*longestMs, msBetween(before, Clock::now()));
        if (dispatched) continue;
        if (done()) return true;
        g_usleep(50);
    }
    return false;
}

// 1,000 daily plans: every third with a start time, every fifth with tags, every seventh with
// two triggers, so the rows' summary lines differ.
std::vector<Plan> benchPlans() {
    std::vector<Plan> plans;
    plans.reserve(kPlans);
    for (int i = 0; i < kPlans; ++i) {
        PlanModel m;
        m.desc = "Plan " + std::to_string(i) + " of the list";
        m.trigger = {DateRP{.every = TextList{"day"}}};
        if (i % 7 == 0) m.trigger.push_back(DateRP{.every = TextList{"mon"}});
        if (i % 3 == 0) m.at = std::to_string(6 + i % 12) + ":" + std::to_string(10 + i % 50);
        if (i % 5 == 0) m.tag = TextList{"home", "tag" + std::to_string(i % 4)};
        Plan p = createPlan(std::move(m), {.seq = 1024LL * (i + 1)});
        p.uuid = Uuid::generate();
        plans.push_back(std::move(p));
    }
    return plans;
}

// The program's providers over an empty database file, and a window of the program's size.
struct Page {
    Page() {
        const auto prefs = bench::tempFile("plan-list-prefs.json");
        store = std::make_shared<PreferenceStore>(prefs);
        db = AppDatabase::forPath(bench::tempFile("plan-list.db"));
        SettingsModel settings;
        settings.timezone = "UTC";
        settings.autoGenerateTasks = false;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(settings)));
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/plans");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()),
            planInferProvider.overrideWithValue(std::shared_ptr<InferClient>())});
        plans = benchPlans();
        window.set_default_size(900, 1000);
        window.show();
        spin([] { return true; });
    }

    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::vector<Plan> plans;
    Gtk::Window window;
};

Page* page(benchmark::State& state) {
    if (!display()) {
        state.SkipWithError("no display: run under xvfb-run");
        return nullptr;
    }
    static Page p;
    return &p;
}

// The rows a list box under `w` holds.
std::size_t listRows(Gtk::Widget& w) {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
        if (found) return;
        if (GTK_IS_LIST_BOX(at)) {
            found = at;
            return;
        }
        if (GTK_IS_CONTAINER(at)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(at));
            for (GList* c = children; c; c = c->next) walk(GTK_WIDGET(c->data));
            g_list_free(children);
        }
    };
    walk(w.gobj());
    if (!found) return 0;
    GList* children = gtk_container_get_children(GTK_CONTAINER(found));
    const std::size_t n = g_list_length(children);
    g_list_free(children);
    return n;
}

// A new list given the 1,000 plans in the window, to every row drawn and the loop idle.
// first_step_ms is the part before the loop runs again.
void BM_PlanList_Show(benchmark::State& state) {
    Page* p = page(state);
    if (!p) return;
    double firstMs = 0, longestMs = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto list = std::make_unique<PlanListView>(*p->container, *p->router, *p->db, PlanListOptions{});
        p->window.add(list->widget());
        list->widget().show();
        list->setPlans(p->plans, SearchModel{});
        firstMs += msBetween(started, Clock::now());
        if (!spin([&] { return listRows(list->widget()) == p->plans.size(); }, &longestMs)) {
            state.SkipWithError("the rows were not all made");
            return;
        }
        state.SetIterationTime(msBetween(started, Clock::now()) / 1000);
        rows = listRows(list->widget());
        p->window.remove();
        list.reset();
        spin([] { return true; });
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["first_step_ms"] = firstMs / static_cast<double>(state.iterations());
    state.counters["step_max_ms"] = longestMs;
}
BENCHMARK(BM_PlanList_Show)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The baseline: a list box of 1,000 rows of the plans' titles, made at once, to drawn and idle.
void BM_PlainListBox_Show(benchmark::State& state) {
    Page* p = page(state);
    if (!p) return;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto scroller = std::make_unique<Gtk::ScrolledWindow>();
        auto* box = Gtk::make_managed<Gtk::ListBox>();
        for (const Plan& plan : p->plans) box->append(*Gtk::make_managed<Gtk::Label>(plan.model.desc.get<std::string>()));
        scroller->add(*box);
        p->window.add(*scroller);
        scroller->show_all();
        spin([] { return true; });
        state.SetIterationTime(msBetween(started, Clock::now()) / 1000);
        p->window.remove();
        scroller.reset();
        spin([] { return true; });
    }
}
BENCHMARK(BM_PlainListBox_Show)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One plan's title changed in a list that shows all 1,000, to the loop idle again.
void BM_PlanList_OnePlanChanged(benchmark::State& state) {
    Page* p = page(state);
    if (!p) return;
    PlanListView list(*p->container, *p->router, *p->db, PlanListOptions{});
    p->window.add(list.widget());
    list.widget().show();
    std::vector<Plan> plans = p->plans;
    list.setPlans(plans, SearchModel{});
    if (!spin([&] { return listRows(list.widget()) == plans.size(); })) {
        state.SkipWithError("the rows were not all made");
        return;
    }
    double longestMs = 0;
    int n = 0;
    for (auto _ : state) {
        Plan& changed = plans[static_cast<std::size_t>(n % kPlans)];
        changed.model.desc = "Plan changed " + std::to_string(++n);
        const auto started = Clock::now();
        list.setPlans(plans, SearchModel{});
        spin([] { return true; }, &longestMs);
        state.SetIterationTime(msBetween(started, Clock::now()) / 1000);
    }
    state.counters["step_max_ms"] = longestMs;
    p->window.remove();
    spin([] { return true; });
}
BENCHMARK(BM_PlanList_OnePlanChanged)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// The baseline: one label of the bare list box given a new text, to idle.
void BM_PlainListBox_OneLabelChanged(benchmark::State& state) {
    Page* p = page(state);
    if (!p) return;
    Gtk::ScrolledWindow scroller;
    auto* box = Gtk::make_managed<Gtk::ListBox>();
    std::vector<Gtk::Label*> labels;
    for (const Plan& plan : p->plans) {
        labels.push_back(Gtk::make_managed<Gtk::Label>(plan.model.desc.get<std::string>()));
        box->append(*labels.back());
    }
    scroller.add(*box);
    p->window.add(scroller);
    scroller.show_all();
    spin([] { return true; });
    int n = 0;
    for (auto _ : state) {
        Gtk::Label* changed = labels[static_cast<std::size_t>(n % kPlans)];
        const std::string text = "Plan changed " + std::to_string(++n);
        const auto started = Clock::now();
        changed->set_text(text);
        spin([] { return true; });
        state.SetIterationTime(msBetween(started, Clock::now()) / 1000);
    }
    p->window.remove();
    spin([] { return true; });
}
BENCHMARK(BM_PlainListBox_OneLabelChanged)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv,
                                {{"BM_PlanList_Show/iterations:5/manual_time", "BM_PlainListBox_Show/iterations:5/manual_time"},
                                 {"BM_PlanList_OnePlanChanged/iterations:50/manual_time",
                                  "BM_PlainListBox_OneLabelChanged/iterations:50/manual_time"}});
}
