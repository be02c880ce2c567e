// The ten-band equaliser as the engine's mix stage: the main thread writes gains and the switch,
// the audio thread notices the change by a version number and redesigns at its next block.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "player/EqualizerDesign.h"
#include "player/MixStage.h"

class Equalizer final : public MixStage {
public:
    static constexpr uint32_t kMaxChannels = 8;  // channels beyond these are only scaled

    Equalizer();

    // ---- main thread ----
    // Clamps each gain to ±12 dB and publishes gains and switch as one set.
    void setEq(const EqGains& gains, bool enabled);
    // The rate of the samples `process` sees (the engine's output rate).
    void setSampleRate(uint32_t rate) { rate_.store(rate, std::memory_order_release); }
    // What the audio thread applied last (for display and tests): linear pre-amp, active flag.
    float appliedPreamp() const { return appliedPreamp_.load(std::memory_order_acquire); }
    bool appliedActive() const { return appliedActive_.load(std::memory_order_acquire); }

    // ---- audio thread ----
    // Filters in place; nothing at all while inactive. Allocates nothing, never blocks.
    void process(float* frames, uint32_t frameCount, uint32_t channels) noexcept override;

private:
    void refresh() noexcept;  // audio thread: redesign when the set or the rate changed

    // Written by the main thread, read by the audio thread: a sequence lock. `version_` is odd
    // while a write is under way; the reader keeps its old set unless it saw one even version
    // before and after reading the values.
    std::array<std::atomic<float>, kEqBands> gains_;
    std::atomic<bool> enabled_{false};
    std::atomic<uint32_t> version_{0};
    std::atomic<uint32_t> rate_{48000};

    // Audio thread only.
    uint32_t appliedVersion_ = ~0u;
    uint32_t appliedRate_ = 0;
    EqDesign design_;
    std::array<int, kEqBands> usedBands_{};  // indices of the filtered bands
    int usedCount_ = 0;
    double memory_[kMaxChannels][kEqBands][2] = {};  // z1, z2 per channel and band

    // Published by the audio thread.
    std::atomic<float> appliedPreamp_{1.0f};
    std::atomic<bool> appliedActive_{false};
};
