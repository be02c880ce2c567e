// The nine built-in music effects of the LED strip ("Effekte von Pulsoria"): one RGB byte triple
// per LED each frame from the analysis, a three-colour palette and the effect settings. Pure
// code over plain values; the state between frames lives in EffectState.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/AnalysisFrame.h"
#include "light/LightColor.h"
#include "render/Palette.h"

namespace light {

enum class LightEffect : int {
    Spectrum = 0,  // "Spektrum"
    Pulse = 1,     // "Puls"
    Wave = 2,      // "Welle"
    Level = 3,     // "Pegel"
    Glitter = 4,   // "Glitzer"
    Comet = 5,     // "Komet"
    Fire = 6,      // "Feuer"
    Breathe = 7,   // "Atmen"
    Auto = 8,      // "Auto": follows the song's sections
};
inline constexpr int kEffectCount = 9;

struct EffectParams {
    int effect = 8;           // LightEffect, 0..8
    int direction = 2;        // 0 from the start, 1 from the end, 2 from the middle, 3 from both ends
    float speed = 1.0f;       // "Tempo", 0.1..4
    float trail = 0.5f;       // "Nachleuchten" 0..1: 0 fades in about 1/16 s, 1 in about 0.8 s
    bool dropFlash = false;   // "Weißer Blitz beim Drop"
    float brightness = 0.8f;  // output scale 0..1
};

struct Comet {
    float position = 0;  // in virtual LEDs from the origin
    float speed = 0;     // virtual LEDs per second
    float hue = 0;       // place on the palette 0..1
    float brightness = 0;
};

// Everything an effect keeps between frames. Buffers hold one cell per virtual LED and are resized
// (new cells 0) when the LED count or the direction changes; the rest survives effect changes.
struct EffectState {
    int ledCount = -1, direction = -1;  // what the buffers were sized for
    std::vector<Color3> colors;         // the virtual LEDs as last shown (Auto blends into these)
    std::vector<Color3> fresh;          // Auto: the chosen effect's new frame
    std::vector<float> values;          // per-LED levels of Spektrum, Puls, Welle
    std::vector<float> wave;            // Welle: the travelling buffer
    std::vector<Color3> sparkles;       // Glitzer, Komet and the fill-up: the afterglow buffer
    std::vector<float> heat;            // Feuer
    std::array<Comet, 8> comets{};
    int cometCount = 0;
    float phase = 0;            // φ, 0..1000
    float waveSteps = 0;        // Welle step accumulator
    float fireSteps = 0;        // Feuer step accumulator
    float level = 0, peak = 0;  // Pegel: shown level and its falling peak
    float peakFallSpeed = 0;    // Pegel: current fall speed of the peak
    float breathPhase = 0;      // Atmen: ψ, 0..1
    int autoSection = -1;       // Auto: the section seen last frame (-1 = none yet)
    int grooveChoice = 0;       // Auto: 0 Spektrum, 1 Komet, 2 Glitzer
    int autoEffect = -1;        // Auto: the effect chosen this frame
    float autoPulse = 0;        // Auto: floor level after a hit
    float flash = 0;            // white drop flash
    float cometHue = 0;         // Komet: palette place of the next comet
    Xorshift32 random;
};

// Virtual LEDs the effect computes: (N + 1) / 2 from the middle or both ends, else N.
int virtualLedCount(int ledCount, int direction);
// The virtual LED physical LED `index` shows.
int virtualIndex(int index, int ledCount, int direction);
// Per-frame afterglow factor e^(−16 × 0.08^trail × dt).
float afterglowFactor(float trail, float dt);

// One frame of the chosen effect: `rgb` becomes 3 × ledCount bytes (empty for 0 LEDs).
// Non-finite inputs count as 0. Allocates only when the LED count grows.
void renderEffects(EffectState& state, const AnalysisFrame& analysis, const PaletteColors& palette, int ledCount,
                   const EffectParams& params, float dt, std::vector<uint8_t>& rgb);

}  // namespace light
