// Integrated loudness of a whole file (ITU-R BS.1770 / EBU R128): K-weighting, 400-ms blocks in
// 100-ms steps, the absolute and relative gates, and the gain that brings a track to −18 LUFS.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr double kLoudnessTargetLufs = -18.0;
inline constexpr double kLoudnessFloorLufs = -70.0;

class LoudnessMeter {
public:
    static constexpr uint32_t kMaxChannels = 8;

    // Channels in the WAVE order of the decoders: mono counts twice, front channels once,
    // surround ones 1.41 times, the LFE not at all.
    LoudnessMeter(uint32_t sampleRate, uint32_t channels);

    // Interleaved frames; a non-finite sample counts as silence.
    void add(const float* frames, uint64_t frameCount);
    // LUFS over everything added, at least −70 (also when nothing passed the gates).
    double integratedLufs() const;

private:
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    void completeStep();

    uint32_t channels_;
    uint32_t stepFrames_;  // 100 ms
    std::array<Section, 2> filter_{};
    std::array<double, kMaxChannels> weight_{};
    std::array<std::array<double, 4>, kMaxChannels> memory_{};  // z1, z2 of both sections
    std::array<double, kMaxChannels> stepEnergy_{};
    uint32_t stepFill_ = 0;
    std::array<double, 4> lastSteps_{};  // weighted mean squares of the last four steps
    uint64_t steps_ = 0;
    std::vector<double> blocks_;  // weighted mean square of each 400-ms block
};

// clamp(−18 − lufs, −30, +20) dB.
float loudnessGainDb(double lufs);
