// Formatting of the GPU-time table printed by --benchmark.
#include "app/BenchmarkTable.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

// Timings are taken by value because each sample list is sorted in place. With 180 frames, sampled
// from frame 60 on, there are 120 samples, so p95 is s[114]. A mode without samples shows 0 for
// both values.
std::string formatBenchmarkTable(int width, int height, std::vector<ModeTiming> timings) {
    struct Row {
        int mode;
        std::string_view name;
        double mean, p95;
    };
    std::vector<Row> rows;
    for (ModeTiming& t : timings) {
        std::vector<float>& s = t.samplesMs;
        std::sort(s.begin(), s.end());
        const double mean = s.empty() ? 0.0 : std::accumulate(s.begin(), s.end(), 0.0) / double(s.size());
        const double p95 = s.empty() ? 0.0 : s[s.size() * 95 / 100];
        rows.push_back({t.mode, t.name, mean, p95});
    }
    // stable_sort keeps the input order of modes with equal means.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.mean > b.mean; });

    std::string out;
    char line[512];
    // Here %% prints a literal percent sign.
    std::snprintf(line, sizeof line, "GPU-Zeit je Modus bei %dx%d (ms, Mittel / 95 %%):\n", width, height);
    out += line;
    for (const Row& r : rows) {
        // %.*s is used because a string_view need not be null-terminated.
        std::snprintf(line, sizeof line, "  %2d %7.2f %7.2f  %.*s\n", r.mode, r.mean, r.p95, int(r.name.size()),
                      r.name.data());
        out += line;
    }
    return out;
}

std::vector<std::string> formatStageLines(const std::vector<ModeTiming>& timings) {
    std::vector<std::string> lines;
    char line[512];
    for (const ModeTiming& t : timings) {
        // Modes without stage samples get no line, which also avoids dividing by zero.
        if (t.stageSamples <= 0) continue;
        const double n = double(t.stageSamples);
        std::snprintf(line, sizeof line,
                      "Stufen %.*s: Modus %.2f ms, Nachleuchten %.2f ms, Bloom %.2f ms, Komposit %.2f ms, "
                      "Auflösung %.0f %%",
                      int(t.name.size()), t.name.data(), t.stageSumsMs[0] / n, t.stageSumsMs[1] / n,
                      t.stageSumsMs[2] / n, t.stageSumsMs[3] / n, 100.0 * t.resolutionSum / n);
        lines.push_back(line);
    }
    return lines;
}
