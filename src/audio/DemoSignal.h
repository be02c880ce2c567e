// The built-in demo piece: a deterministic 120-BPM loop (A minor, A minor, F, G) with 12 bars of
// groove and a 4-bar rising break, made to exercise beat, build-up and drop detection.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int kDemoSampleRate = 48000;

class DemoSignal {
public:
    // Renders the next frames; all three spans must have the same size. The same call sequence
    // always yields the same samples.
    void render(std::span<float> mono, std::span<float> left, std::span<float> right);

    int64_t position() const { return sample_; }  // frames rendered so far

private:
    float nextNoise();

    int64_t sample_ = 0;
    uint32_t noiseState_ = 0x12345678u;
    float previousNoise_ = 0.0f;
    int64_t currentBeat_ = -1;
    double kickPhase_ = 0.0;  // radians, restarts on each beat
    double bassPhase_ = 0.0;  // saw phase 0..1
    float bassFiltered_ = 0.0f;
};
