// The equaliser stage: lock-free hand-over of the settings and transposed direct-form-II biquads.
#include "player/Equalizer.h"

#include <algorithm>
#include <cmath>

Equalizer::Equalizer() {
    for (auto& g : gains_) g.store(0.0f, std::memory_order_relaxed);
}

void Equalizer::setEq(const EqGains& gains, bool enabled) {
    const EqGains clamped = clampEqGains(gains);
    const uint32_t v = version_.load(std::memory_order_relaxed);
    version_.store(v + 1, std::memory_order_relaxed);
    // The odd version is visible before any of the new values.
    std::atomic_thread_fence(std::memory_order_release);
    for (int b = 0; b < kEqBands; ++b) gains_[b].store(clamped[b], std::memory_order_relaxed);
    enabled_.store(enabled, std::memory_order_relaxed);
    // Publishes the values with the even version.
    version_.store(v + 2, std::memory_order_release);
}

void Equalizer::refresh() noexcept {
    const uint32_t rate = rate_.load(std::memory_order_acquire);
    const uint32_t before = version_.load(std::memory_order_acquire);
    if ((before == appliedVersion_ && rate == appliedRate_) || (before & 1u) || rate == 0) return;
    EqGains gains;
    for (int b = 0; b < kEqBands; ++b) gains[b] = gains_[b].load(std::memory_order_relaxed);
    const bool enabled = enabled_.load(std::memory_order_relaxed);
    // The values were read before the version is read again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (version_.load(std::memory_order_relaxed) != before) return;  // a write overlapped: next block

    const bool wasActive = design_.active;
    design_ = designEqualizer(gains, enabled, double(rate));
    if (design_.active && !wasActive) std::fill(&memory_[0][0][0], &memory_[0][0][0] + sizeof memory_ / sizeof(double), 0.0);
    usedCount_ = 0;
    for (int b = 0; b < kEqBands; ++b)
        if (design_.used[b]) usedBands_[usedCount_++] = b;
    appliedVersion_ = before;
    appliedRate_ = rate;
    appliedPreamp_.store(float(design_.preamp), std::memory_order_release);
    appliedActive_.store(design_.active, std::memory_order_release);
}

void Equalizer::process(float* frames, uint32_t frameCount, uint32_t channels) noexcept {
    refresh();
    if (!design_.active || channels == 0) return;
    const uint32_t filtered = std::min(channels, kMaxChannels);
    const double preamp = design_.preamp;
    for (uint32_t c = 0; c < filtered; ++c) {
        for (int u = 0; u < usedCount_; ++u) {
            const int b = usedBands_[u];
            const Biquad& q = design_.bands[b];
            double z1 = memory_[c][b][0], z2 = memory_[c][b][1];
            float* p = frames + c;
            for (uint32_t i = 0; i < frameCount; ++i, p += channels) {
                const double x = *p;
                const double y = q.b0 * x + z1;
                z1 = q.b1 * x - q.a1 * y + z2;
                z2 = q.b2 * x - q.a2 * y;
                *p = float(y);
            }
            // Denormal-range memories are flushed; a non-finite one (a NaN in the input) is reset
            // so that one bad sample cannot silence the rest of the play.
            memory_[c][b][0] = std::isfinite(z1) && std::fabs(z1) >= 1e-20 ? z1 : 0.0;
            memory_[c][b][1] = std::isfinite(z2) && std::fabs(z2) >= 1e-20 ? z2 : 0.0;
        }
    }
    const float gain = float(preamp);
    for (uint64_t i = 0, n = uint64_t(frameCount) * channels; i < n; ++i) frames[i] *= gain;
}
