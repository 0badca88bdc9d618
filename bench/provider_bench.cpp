// Recomputing a chain of watchers: one change at the head must rebuild every provider of the
// chain once, in order. Shows the cost per provider of the container's propagation.
#include <benchmark/benchmark.h>

#include <deque>

#include "platform/provider.hpp"

using namespace ksv;

namespace {
class Head : public Notifier<int> {
public:
    int build(Ref) override { return 0; }
};
const NotifierProvider<Head> headProvider("headProvider");

// Chain links are a family keyed by position; each watches the one before.
extern const Family<Provider<long>, int> linkProvider;
const Family<Provider<long>, int> linkProvider("linkProvider", [](Ref ref, const int& i) -> long {
    if (i == 0) return ref.watch(headProvider);
    return ref.watch(linkProvider(i - 1)) + 1;
});

void BM_RecomputeChain(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    ProviderContainer c;
    long last = 0;
    auto sub = c.listen(linkProvider(length - 1), [&](const std::optional<long>&, const long& v) { last = v; });
    for (int i = 0; i < 1; ++i) benchmark::DoNotOptimize(c.read(linkProvider(length - 1)));
    int v = 0;
    for (auto _ : state) {
        c.notifier(headProvider).setState(++v);
        benchmark::DoNotOptimize(last);
    }
    if (last != v + length - 1) state.SkipWithError("chain did not recompute");
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_RecomputeChain)->Arg(10)->Arg(100)->Arg(1000);
}  // namespace

BENCHMARK_MAIN();
