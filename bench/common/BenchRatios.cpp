// Benchmark main whose reporter remembers each run's time before handing it to the display
// reporter chosen by --benchmark_format, so ratios of ours to a peer come from the same run.
#include "BenchRatios.h"

#include <cstdio>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

struct Times {
    double real;  // wall-clock seconds per iteration
    double cpu;   // this process's CPU seconds per iteration (children not included)
};

class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    explicit CollectingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override {
        display_->SetOutputStream(&GetOutputStream());
        display_->SetErrorStream(&GetErrorStream());
        return display_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double iterations = static_cast<double>(run.iterations);
            const Times t{run.real_accumulated_time / iterations, run.cpu_accumulated_time / iterations};
            auto [it, fresh] = seconds.try_emplace(run.benchmark_name(), t);
            if (!fresh) {  // another repetition: keep the fastest
                if (t.real < it->second.real) it->second.real = t.real;
                if (t.cpu < it->second.cpu) it->second.cpu = t.cpu;
            }
        }
        display_->ReportRuns(runs);
    }
    void Finalize() override { display_->Finalize(); }

    // A name matches its runs with or without the options libbenchmark appends ("/min_time:..").
    const Times* find(const std::string& name) const {
        for (const auto& [key, times] : seconds)
            if (key == name || key.rfind(name + "/", 0) == 0) return &times;
        return nullptr;
    }

    std::map<std::string, Times> seconds;

private:
    benchmark::BenchmarkReporter* display_;
};

std::string duration(double seconds) {
    char text[32];
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    return text;
}

}  // namespace

int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    const bool console = dynamic_cast<benchmark::ConsoleReporter*>(display.get()) != nullptr;
    CollectingReporter reporter(display.get());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    FILE* out = console ? stdout : stderr;
    if (console && !pairs.empty()) std::fputc('\n', out);  // the table's last colour reset stays on its own line
    for (const RatioPair& pair : pairs) {
        const Times* ours = reporter.find(pair.ours);
        const Times* peer = reporter.find(pair.peer);
        if (!ours || !peer || peer->real <= 0) continue;
        std::fprintf(out, "%s: ours %s, peer %s, ratio ours/peer %.3f (%s)\n", pair.label.c_str(),
                     duration(ours->real).c_str(), duration(peer->real).c_str(), ours->real / peer->real,
                     pair.clock.c_str());
        if (pair.compareCpu && peer->cpu > 0)
            std::fprintf(out, "%s: ours %s, peer %s, ratio ours/peer %.3f (CPU time)\n", pair.label.c_str(),
                         duration(ours->cpu).c_str(), duration(peer->cpu).c_str(), ours->cpu / peer->cpu);
    }
    benchmark::Shutdown();
    return 0;
}
