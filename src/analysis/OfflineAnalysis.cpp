// Frame ends, the frame count and the sample windows of the offline analysis.
#include "analysis/OfflineAnalysis.h"

#include <algorithm>

// Example: rate 44100, fps 24, frame 0 gives (88200 + 24) / 48 = 1838, which is 1837.5 rounded up.
// An fps of 0 yields 0.
uint64_t offlineFrameEnd(uint64_t frame, uint32_t sampleRate, uint32_t fps) {
    if (fps == 0) return 0;
    // round((frame + 1) · rate / fps), halves rounded up, in integers.
    return ((frame + 1) * uint64_t(sampleRate) * 2 + fps) / (uint64_t(fps) * 2);
}

// Example: 44101 samples at 44100 Hz and 30 fps give (1323030 + 44099) / 44100 = 31 frames;
// exactly 44100 give 30. A rate of 0 gives no frames.
uint64_t offlineFrameCount(uint64_t samples, uint32_t sampleRate, uint32_t fps) {
    if (sampleRate == 0) return 0;
    return (samples * fps + sampleRate - 1) / sampleRate;
}

OfflineAnalysis::OfflineAnalysis() = default;

// oldest is the ring index of the oldest sample. With 2048 samples and oldest 500, ring[500..2047]
// fills ordered[0..1547] and ring[0..499] fills ordered[1548..2047].
void OfflineAnalysis::Window::unroll(size_t oldest) {
    const auto split = ring.begin() + std::ptrdiff_t(oldest);
    std::copy(split, ring.end(), ordered.begin());
    std::copy(ring.begin(), split, ordered.end() - std::ptrdiff_t(oldest));
}

void OfflineAnalysis::start(const AnalysisSettings& settings, uint32_t sampleRate, uint32_t channels, uint32_t fps) {
    settings_ = settings;
    sampleRate_ = sampleRate;
    // At least one channel, so push never divides by zero or strides by zero.
    channels_ = std::max(channels, 1u);
    dt_ = 1.0 / double(std::max(fps, 1u));
    // Only exactly two channels feed the pair; other counts run mono alone.
    pair_ = settings.stereo && channels_ == 2;
    next_ = 0;
    // Zeroed rings mean the first frames analyse silence before the earliest pushed samples.
    for (Window* w : {&mono_, &left_, &right_}) std::fill(w->ring.begin(), w->ring.end(), 0.0f);
}

// Each sample overwrites the oldest; pushing more than the ring holds keeps only the newest.
void OfflineAnalysis::push(const float* interleaved, uint64_t frames) {
    const size_t size = mono_.ring.size();
    for (uint64_t i = 0; i < frames; ++i) {
        const float* frame = interleaved + i * channels_;
        float sum = 0;
        for (uint32_t c = 0; c < channels_; ++c) sum += frame[c];
        mono_.ring[next_] = sum / float(channels_);
        // Without the pair, the side rings are left as they are and never read.
        if (pair_) {
            left_.ring[next_] = frame[0];
            right_.ring[next_] = frame[1];
        }
        next_ = next_ + 1 == size ? 0 : next_ + 1;
    }
}

const AnalysisFrame& OfflineAnalysis::analyzeFrame() {
    // next_ points at the oldest sample, so unrolling there puts the newest last. dt_ is the same
    // every call, however many samples were pushed since the last one.
    mono_.unroll(next_);
    if (pair_) {
        left_.unroll(next_);
        right_.unroll(next_);
        return analysis_.runOnSamples(mono_.ordered, left_.ordered, right_.ordered, int(sampleRate_), settings_, dt_);
    }
    // Empty side spans tell runOnSamples to skip the pair.
    return analysis_.runOnSamples(mono_.ordered, {}, {}, int(sampleRate_), settings_, dt_);
}
