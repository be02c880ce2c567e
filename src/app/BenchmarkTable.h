// The --benchmark result: mean and 95th percentile of each mode's GPU time, largest mean first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ModeTiming {
    int mode = 0;
    std::string_view name;
    std::vector<float> samplesMs;  // GPU times of the sampled frames
};

// Frames each mode is shown for, and the first of them that is sampled.
constexpr int kBenchmarkFramesPerMode = 180;
constexpr int kBenchmarkFirstSampledFrame = 60;

std::string formatBenchmarkTable(int width, int height, std::vector<ModeTiming> timings);
