// The three series of the change log page (balance, total completed, daily completed) and the
// net change over 365 calendar days of a zone with DST changes, from an account log of 10,000
// entries spread over that year with every kind of reason. The page computes all of them on
// every period change; the goal is under 50 ms for the three.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/enum_info.hpp"
#include "model/zone_time.hpp"
#include "progress/progress_series.hpp"

using namespace ksv;

namespace {

struct SeriesBenchData {
    ZoneTime zone = ZoneTime::named("Europe/Berlin");
    DateTime now = DateTime::utc(2024, 12, 31, 18);
    CivilDate end{2024, 12, 31};
    CivilDate start = CivilDate{2024, 12, 31}.plusDays(-364);
    ProgressDebtModel account = ProgressDebtModel::create("bench", ProgressDebtMode::time, true, 1024);
    std::vector<TaskPgrLogModel> entries;

    SeriesBenchData() {
        std::mt19937_64 random(7);
        const std::int64_t from = zone.startOfDay(start.plusDays(-1)).millisecondsSinceEpoch();
        const std::int64_t to = now.millisecondsSinceEpoch();
        std::uniform_int_distribution<std::int64_t> when(from, to);
        std::uniform_int_distribution<int> minutes(-30, 90);
        std::uniform_int_distribution<int> reason(0, static_cast<int>(enumValues<ProgressLogReason>().size()) - 1);
        for (int i = 0; i < 10'000; ++i) {
            TaskPgrLogModel e;
            e.createdAt = when(random);
            e.reason = enumValues<ProgressLogReason>()[static_cast<std::size_t>(reason(random))];
            e.delta4duration = std::chrono::minutes(minutes(random));
            entries.push_back(e);
            account.duration += e.delta4duration;
            account.durationSum += e.delta4duration.count() / 1000;
        }
    }
};

const SeriesBenchData& seriesBenchData() {
    static const SeriesBenchData data;
    return data;
}

void BM_ThreeSeriesOfAYear(benchmark::State& state) {
    const auto& d = seriesBenchData();
    for (auto _ : state) {
        auto value = buildProgressSeries(d.end, d.entries, d.account, d.start, d.zone, d.now, ProgressSeriesKind::value);
        auto total = buildProgressSeries(d.end, d.entries, d.account, d.start, d.zone, d.now, ProgressSeriesKind::total);
        auto daily = buildDailyTotals(d.end, d.entries, d.account.mode, d.start, d.zone);
        benchmark::DoNotOptimize(value.data());
        benchmark::DoNotOptimize(total.data());
        benchmark::DoNotOptimize(daily.data());
    }
}
BENCHMARK(BM_ThreeSeriesOfAYear)->Unit(benchmark::kMillisecond);

void BM_NetChangeOfAYear(benchmark::State& state) {
    const auto& d = seriesBenchData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(netChangeInRange(d.end, d.entries, d.account, d.start, d.zone, d.now));
    }
}
BENCHMARK(BM_NetChangeOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
