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
    if (design_.active && !wasActive)
        std::fill(&memory_[0][0][0], &memory_[0][0][0] + sizeof memory_ / sizeof(double), 0.0);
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
    const int used = usedCount_;
    // The bands in a packed copy; each sample runs through all of them in turn, so the ten filters'
    // recursions overlap instead of one band's recursion waiting on itself across the block.
    double b0[kEqBands], b1[kEqBands], b2[kEqBands], a1[kEqBands], a2[kEqBands];
    for (int u = 0; u < used; ++u) {
        const Biquad& q = design_.bands[usedBands_[u]];
        b0[u] = q.b0, b1[u] = q.b1, b2[u] = q.b2, a1[u] = q.a1, a2[u] = q.a2;
    }
    for (uint32_t c = 0; c < filtered; ++c) {
        double z1[kEqBands], z2[kEqBands];
        for (int u = 0; u < used; ++u) z1[u] = memory_[c][usedBands_[u]][0], z2[u] = memory_[c][usedBands_[u]][1];
        float* p = frames + c;
        for (uint32_t i = 0; i < frameCount; ++i, p += channels) {
            double x = *p;
            for (int u = 0; u < used; ++u) {
                const double y = b0[u] * x + z1[u];
                z1[u] = b1[u] * x - a1[u] * y + z2[u];
                z2[u] = b2[u] * x - a2[u] * y;
                x = y;
            }
            *p = float(x);
        }
        // Denormal-range memories are flushed; a non-finite one (a NaN in the input) is reset so
        // that one bad sample cannot silence the rest of the play.
        for (int u = 0; u < used; ++u) {
            memory_[c][usedBands_[u]][0] = std::isfinite(z1[u]) && std::fabs(z1[u]) >= 1e-20 ? z1[u] : 0.0;
            memory_[c][usedBands_[u]][1] = std::isfinite(z2[u]) && std::fabs(z2[u]) >= 1e-20 ? z2[u] : 0.0;
        }
    }
    const float gain = float(design_.preamp);
    for (uint64_t i = 0, n = uint64_t(frameCount) * channels; i < n; ++i) frames[i] *= gain;
}
