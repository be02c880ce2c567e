// The analysis textures the shaders sample: spectrum (unit 0), waveform (1), history ring (2),
// voice (6), stereo spectrum (8), stereo waveform (9) and the cover or a black texel (11).
#pragma once

#include <vector>

#include "render/FrameInput.h"
#include "render/FrameUniforms.h"
#include "render/GlObjects.h"

inline constexpr int kWaveformTexels = 512;
inline constexpr int kVoiceTexels = 32;

class AnalysisTextures {
public:
    void create();
    // Uploads this frame's analysis; re-creates the spectrum textures when the band count changed
    // and advances the history ring.
    void upload(const FrameInput& input, HistoryRing& history);
    // Binds units 0, 1, 2, 8, 9 and 11 (the cover, or black without one).
    void bind(unsigned coverTexture) const;

    const Texture& voice() const { return voice_; }
    const Texture& black() const { return black_; }
    int bandCount() const { return bandCount_; }

private:
    void recreateSpectra(int bands);

    Texture spectrum_, spectrumLR_, waveform_, waveformLR_, history_, voice_, black_;
    int bandCount_ = -1;
    std::vector<float> scratch_;  // sized with the band count; nothing is allocated per frame
    std::vector<float> historyRow_ = std::vector<float>(kHistoryColumns * 4);
};
