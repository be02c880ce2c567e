// Whole-file loudness: decodeFile at the native rate and channels into the meter.
#include "player/MeasureLoudness.h"

#include <memory>

#include "player/DecodeFile.h"
#include "player/LoudnessMeter.h"

std::optional<float> measureLoudnessGainDb(const std::filesystem::path& path, std::stop_token stop) {
    std::unique_ptr<LoudnessMeter> meter;
    uint32_t rate = 0, channels = 0;
    const bool done = decodeFile(
        path, rate, channels, [&](uint32_t r, uint32_t c) { meter = std::make_unique<LoudnessMeter>(r, c); },
        [&](const float* frames, uint64_t count) {
            if (stop.stop_requested()) return false;
            meter->add(frames, count);
            return true;
        });
    // A stop also ends decodeFile with false: that file is left for the next run.
    if (stop.stop_requested()) return std::nullopt;
    if (!done || !meter) return 0.0f;
    return loudnessGainDb(meter->integratedLufs());
}
