// The --benchmark result: mean and 95th percentile of each mode's GPU time, largest mean first.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct ModeTiming {
    int mode = 0;
    std::string_view name;
    std::vector<float> samplesMs;  // GPU times of the sampled frames
    // Sums of the per-stage GPU times (mode, afterglow, bloom, composite) over `stageSamples` frames.
    std::array<double, 4> stageSumsMs{};
    double resolutionSum = 0;  // the automatic resolution's factor, summed over the same frames
    int stageSamples = 0;
};

// Frames each mode is shown for, and the first of them that is sampled.
constexpr int kBenchmarkFramesPerMode = 180;
constexpr int kBenchmarkFirstSampledFrame = 60;

std::string formatBenchmarkTable(int width, int height, std::vector<ModeTiming> timings);

// One log line per mode with the mean GPU time of each stage, e.g.
// "Stufen Lumo: Modus 1.20 ms, Nachleuchten 0.40 ms, Bloom 0.90 ms, Komposit 1.10 ms, Auflösung 100 %"
// (the mean factor of the automatic resolution, below 100 % only with --budget).
std::vector<std::string> formatStageLines(const std::vector<ModeTiming>& timings);
