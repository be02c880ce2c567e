// Beat: a spectral-flux peak in the 40-180 Hz bands above an adaptive threshold; tempo: the median of
// the last twelve beat intervals, followed smoothly.
#include "analysis/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
constexpr float kKickLowHz = 40.0f;
constexpr float kKickHighHz = 180.0f;
constexpr float kFluxTimeConstant = 0.6f;
constexpr double kMinBeatGap = 0.28;
constexpr double kMinInterval = 0.3;
constexpr double kMaxInterval = 1.5;
constexpr int kMinIntervalsForTempo = 4;
constexpr double kTempoForgetSeconds = 4.0;

// The time since the last beat is a sum of frame times that are not exact in binary (1/60 s), so
// it is compared in whole microseconds: 18 frames at 60 fps are 0.3 s, not a hair more.
int64_t microseconds(double seconds) {
    return std::llround(seconds * 1e6);
}
bool longerThan(double seconds, double bound) {
    return microseconds(seconds) > microseconds(bound);
}
bool shorterThan(double seconds, double bound) {
    return microseconds(seconds) < microseconds(bound);
}
}  // namespace

void BeatTracker::configure(std::span<const float> bandCentresHz) {
    previous_.assign(bandCentresHz.size(), 0.0f);
    inKickRange_.resize(bandCentresHz.size());
    for (size_t i = 0; i < bandCentresHz.size(); ++i) {
        inKickRange_[i] = bandCentresHz[i] >= kKickLowHz && bandCentresHz[i] <= kKickHighHz;
    }
}

BeatResult BeatTracker::update(std::span<const float> values, double dt) {
    const size_t n = std::min(values.size(), previous_.size());
    float flux = 0.0f, meanValue = 0.0f;
    int kickBands = 0;
    for (size_t i = 0; i < n; ++i) {
        if (inKickRange_[i]) {
            flux += std::max(0.0f, values[i] - previous_[i]);
            meanValue += values[i];
            ++kickBands;
        }
        previous_[i] = values[i];
    }
    if (kickBands > 0) {
        flux /= static_cast<float>(kickBands);
        meanValue /= static_cast<float>(kickBands);
    }

    const float k = 1.0f - std::exp(-float(dt) / kFluxTimeConstant);
    sinceBeat_ += dt;
    const float deviation = flux - fluxMean_;
    fluxMean_ += k * deviation;
    fluxVariance_ += k * (deviation * deviation - fluxVariance_);

    BeatResult result;
    if (flux > 1.5f * std::sqrt(fluxVariance_) + fluxMean_ + 0.015f && longerThan(sinceBeat_, kMinBeatGap) &&
        meanValue > 0.25f) {
        if (longerThan(sinceBeat_, kMinInterval) && shorterThan(sinceBeat_, kMaxInterval)) {
            intervals_[intervalWrite_] = float(sinceBeat_);
            intervalWrite_ = (intervalWrite_ + 1) % static_cast<int>(intervals_.size());
            intervalCount_ = std::min(intervalCount_ + 1, static_cast<int>(intervals_.size()));
        }
        sinceBeat_ = 0.0;
        pulse_ = 1.0f;
        result.beat = true;
    }
    pulse_ *= std::exp(-float(dt) / 0.18f);

    // Four stored intervals are needed, so a tempo first appears on the fifth beat.
    if (intervalCount_ >= kMinIntervalsForTempo) {
        std::array<float, 12> sorted = intervals_;
        std::sort(sorted.begin(), sorted.begin() + intervalCount_);
        const float median = sorted[intervalCount_ / 2];
        const float fresh = 60.0f / median;
        tempo_ = tempo_ > 0.0f ? tempo_ + 0.2f * (fresh - tempo_) : fresh;
    }
    if (longerThan(sinceBeat_, kTempoForgetSeconds)) {
        intervalCount_ = 0;
        intervalWrite_ = 0;
        tempo_ = 0.0f;
    }
    result.pulse = pulse_;
    result.bpm = tempo_;
    return result;
}
