// The lenient render of a generated text that keeps the placeholders of unknown names: 1,000 and
// 8,000 such placeholders (half of them with a filter) alone, and the same between as many known
// values; beside the strict render of a text that holds known names only.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "packs/template_rendering.hpp"

using namespace ksv;

namespace {

std::string placeholderText(int placeholders, bool withKnown) {
    std::string text;
    for (int i = 0; i < placeholders; ++i) {
        text += withKnown ? "line {{ known }} " : "line ";
        text += i % 2 ? "{{unknown" + std::to_string(i) + "}}" : "{{unknown" + std::to_string(i) + "|upper}}";
        text += "\n";
    }
    return text;
}

void BM_LenientRenderUnknownPlaceholders(benchmark::State& state) {
    const std::string text = placeholderText(static_cast<int>(state.range(0)), state.range(1) != 0);
    const nlohmann::ordered_json values = {{"known", "value"}};
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out = renderSimpleTemplate(text, values);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["output_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LenientRenderUnknownPlaceholders)
    ->ArgNames({"placeholders", "with_known"})
    ->Args({1000, 0})
    ->Args({8000, 0})
    ->Args({1000, 1})
    ->Args({8000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_StrictRenderKnownNames(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i) text += "line {{ known }} {{ other }}\n";
    const nlohmann::ordered_json values = {{"known", "value"}, {"other", "more"}};
    for (auto _ : state) {
        std::string out = renderStrictTemplate(text, values);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StrictRenderKnownNames)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
