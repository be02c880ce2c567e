// The spectrum family: Neon spectrum (0), Wave (2) and Oscilloscope art (39) with their own
// geometry; Lumo (1) is a full-screen mode drawn by the renderer's default handler.
#pragma once

#include <span>
#include <string>

#include "render/GlObjects.h"

struct AnalysisFrame;

// The scope's gain: a loud signal shrinks the figure quickly, a quiet one grows it slowly.
float nextScopeGain(float gain, std::span<const float> waveform, float dt);

struct SpectrumDrawInput {
    const AnalysisFrame* analysis = nullptr;
    bool mirrored = false;  // setting `mirror_bars`
    float dt = 0;
};

class SpectrumModes {
public:
    std::string init();  // builds bars, wave, scope grid and scope lines
    // Draws mode 0, 2 or 39 into the bound scene with additive blending already on.
    void draw(int mode, const SpectrumDrawInput& input);
    float scopeGain() const { return scopeGain_; }

private:
    ShaderProgram bars_, wave_, scopeGrid_, scopeLines_;
    float scopeGain_ = 1;  // kept across mode changes; adapts within a fraction of a second
};
