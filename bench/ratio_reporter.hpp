// A console reporter that, once every benchmark has run, prints the ratio of each named pair of
// benchmarks (the path measured over its baseline in the same run), by wall and by CPU time, so
// a table of ratios needs no hand arithmetic. A path written "A - B" is A's time less B's: a
// pass over the part of it its baseline does not do. Pairs whose benchmarks were filtered out
// are left out.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ksv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal, as the library's own reporter, so a saved run reads as text.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times_[r.run_name.str()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [path, baseline] : pairs_) {
            const std::optional<Times> p = timesOf(path);
            const std::optional<Times> b = timesOf(baseline);
            if (!p || !b || b->real <= 0 || b->cpu <= 0) continue;
            std::printf("ratio %-48s / %-48s %6.2fx  (cpu %.2fx)\n", path.c_str(), baseline.c_str(), p->real / b->real,
                        p->cpu / b->cpu);
        }
        std::fflush(stdout);
    }

private:
    struct Times {
        double real = 0, cpu = 0;
    };

    std::optional<Times> timesOf(const std::string& name) const {
        const std::size_t minus = name.find(" - ");
        if (minus != std::string::npos) {
            const std::optional<Times> whole = timesOf(name.substr(0, minus));
            const std::optional<Times> part = timesOf(name.substr(minus + 3));
            if (!whole || !part) return std::nullopt;
            return Times{whole->real - part->real, whole->cpu - part->cpu};
        }
        const auto it = times_.find(name);
        if (it == times_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, Times> times_;
};

// The body of a benchmark program's main with ratios printed at the end.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace ksv::bench
