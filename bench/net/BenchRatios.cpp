// Benchmark main with a reporter that remembers each run's real time, so ratios of ours to a
// peer can be printed from the same run.
#include "BenchRatios.h"

#include <cstdio>
#include <map>

#include <benchmark/benchmark.h>

namespace {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] = {run.real_accumulated_time / static_cast<double>(run.iterations),
                                                 run.cpu_accumulated_time / static_cast<double>(run.iterations)};
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real;  // wall-clock seconds per iteration
        double cpu;   // this process's CPU seconds per iteration (children not included)
    };
    std::map<std::string, Times> seconds;
};

}  // namespace

int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A name matches its run with or without the options libbenchmark appends ("/real_time", ...).
    auto find = [&](const std::string& name) -> const CollectingReporter::Times* {
        for (const auto& [key, times] : reporter.seconds)
            if (key == name || key.rfind(name + "/", 0) == 0) return &times;
        return nullptr;
    };
    for (const RatioPair& pair : pairs) {
        const auto* ours = find(pair.ours);
        const auto* peer = find(pair.peer);
        if (!ours || !peer) continue;
        std::printf("%s: ours %.3f ms, peer %.3f ms, ratio ours/peer %.3f (wall clock)\n", pair.label.c_str(),
                    ours->real * 1e3, peer->real * 1e3, ours->real / peer->real);
        if (pair.compareCpu)
            std::printf("%s: ours %.3f ms, peer %.3f ms, ratio ours/peer %.3f (CPU time)\n", pair.label.c_str(),
                        ours->cpu * 1e3, peer->cpu * 1e3, ours->cpu / peer->cpu);
    }
    benchmark::Shutdown();
    return 0;
}
