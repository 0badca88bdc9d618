// The plan package page after one keystroke in "Name": the form changes and everything the page
// shows is made again (title, bind notice, variable rows, plan cards, chips, "More"), for a
// package of 8 boolean variables and 8 plans, whose idempotence check renders each plan under
// all 256 combinations (2,048 renders). Beside it, the same view after a change of one plan,
// which has to check that plan again, and its floor: that one plan's check alone (256 renders).
#include <benchmark/benchmark.h>

#include <string>

#include "packs/pack_validation.hpp"
#include "packs/plan_pack_text.hpp"
#include "plans/pack_screens/plan_pack_edit_controller.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "ratio_reporter.hpp"

using namespace ksv;

namespace {

PlanPack benchPack() {
    std::string yaml = "name: Study\npackage_version: \"1.0.0\"\nvariables:\n";
    for (int i = 0; i < 8; ++i)
        yaml += "  - {var_name: flag" + std::to_string(i) + ", type: boolean, default: true}\n";
    yaml += "plans:\n";
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        yaml += "  - id: " + std::to_string(i + 1) + "\n    desc: \"{% if flag" + n + " %}Read chapter " + n +
                "{% else %}Skim chapter " + n + "{% endif %}\"\n    trigger: [{pattern: DateRP, every: [day]}]\n" +
                "    tag: [study]\n    comment: \"{{ flag" + n + " }}\"\n";
    }
    PlanPack pack;
    pack.uuid = Uuid::generate();
    pack.model = parsePlanPackText(yaml);
    return pack;
}

void BM_PackPageAfterNameKeystroke(benchmark::State& state) {
    PlanPackEditController controller(benchPack());
    benchmark::DoNotOptimize(packPageView(controller));  // the page as first shown
    std::string name = controller.current().name;
    for (auto _ : state) {
        name += 'x';
        if (name.size() > 64) name.resize(5);
        controller.setName(name);
        PackPageView view = packPageView(controller);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_PackPageAfterNameKeystroke)->Unit(benchmark::kMillisecond);

void BM_PackPageAfterPlanChange(benchmark::State& state) {
    PlanPackEditController controller(benchPack());
    int n = 0;
    for (auto _ : state) {
        PlanPackModel next = controller.current();
        next.plans[0].map["comment"] = "edit " + std::to_string(++n);
        controller.setValue(std::move(next));
        PackPageView view = packPageView(controller);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_PackPageAfterPlanChange)->Unit(benchmark::kMillisecond);

// The floor of a change of one plan: that plan checked under every combination, nothing else.
void BM_PackOnePlanCheck(benchmark::State& state) {
    const PlanPack pack = benchPack();
    int n = 0;
    for (auto _ : state) {
        PlanTemplate changed = pack.model.plans[0];
        changed.map["comment"] = "edit " + std::to_string(++n);
        benchmark::DoNotOptimize(allPlansIdempotent({changed}, pack.model.variables));
    }
}
BENCHMARK(BM_PackOnePlanCheck)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv, {{"BM_PackPageAfterPlanChange", "BM_PackOnePlanCheck"}});
}
