// The music analysis stepped offline over a decoded track, frame by frame at a fixed frame rate:
// frame n ends at sample min(total, round((n + 1) · rate / fps)) and analyses the newest samples up
// to there with dt = 1 / fps. The video export and `pulsoria-inspect analyze` both step this way, so
// they report the same values.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/MusicAnalysis.h"

// The sample (per channel) at which frame `frame` ends, before the cut at the track's end.
uint64_t offlineFrameEnd(uint64_t frame, uint32_t sampleRate, uint32_t fps);
// Frames covering `samples` samples per channel: ceil(fps × samples / rate).
uint64_t offlineFrameCount(uint64_t samples, uint32_t sampleRate, uint32_t fps);

class OfflineAnalysis {
public:
    OfflineAnalysis();

    // Forgets the samples seen and configures the analysers for interleaved input of `channels`
    // channels. The left/right pair runs when `settings.stereo` is on and the input has two channels.
    void start(const AnalysisSettings& settings, uint32_t sampleRate, uint32_t channels, uint32_t fps);

    // Appends interleaved frames: the mono mix (mean of the channels) and, for the pair, each side.
    void push(const float* interleaved, uint64_t frames);

    // Analyses the newest samples pushed so far as one frame of 1 / fps seconds.
    const AnalysisFrame& analyzeFrame();

    const AnalysisFrame& frame() const { return analysis_.frame(); }
    const AnalysisFrame* left() const { return analysis_.left(); }
    const AnalysisFrame* right() const { return analysis_.right(); }

private:
    // The newest kAnalysisSize samples of one channel, oldest first after `unroll`.
    struct Window {
        std::vector<float> ring = std::vector<float>(kAnalysisSize, 0.0f);
        std::vector<float> ordered = std::vector<float>(kAnalysisSize, 0.0f);
        void unroll(size_t oldest);
    };

    MusicAnalysis analysis_;
    AnalysisSettings settings_;
    uint32_t sampleRate_ = 48000;
    uint32_t channels_ = 1;
    double dt_ = 1.0 / 30;
    bool pair_ = false;
    size_t next_ = 0;  // ring index the next sample goes to (= the oldest sample)
    Window mono_, left_, right_;
};
