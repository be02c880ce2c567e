// The Turing patterns' CPU side: field size, Gray-Scott presets, the seeds and preset changes the
// music triggers, the easing of feed and kill, and the number of simulation steps a frame runs.
// Pure logic.
#pragma once

#include <array>
#include <cstdint>

#include "render/modes/Lcg32.h"

inline constexpr int kTuringRows = 360;
inline constexpr int kMaxTuringSeeds = 8;
inline constexpr int kMaxTuringSteps = 48;
inline constexpr int kTuringPresetCount = 6;
inline constexpr float kMaxTuringStep = 0.05f;  // s of simulation per frame at most

struct GrayScott {
    float feed = 0, kill = 0;
};
inline constexpr std::array<GrayScott, kTuringPresetCount> kTuringPresets = {
    {{0.0545f, 0.062f}, {0.0367f, 0.0649f}, {0.029f, 0.057f}, {0.078f, 0.061f}, {0.03f, 0.0625f}, {0.039f, 0.058f}}};

// max(16, round(360 × aspect)): the field's width for an output of this aspect (width / height).
int turingWidth(float aspect);

// clamp(round((6 + 22 level) × 60 dt), 1, 48) for a step already clamped to 0.05 s.
int turingSteps(float level, float dt);

struct TuringSeed {
    float x = 0, y = 0;  // 0..1 over the field
    float radius = 0;    // picture heights
};

struct TuringMusic {
    float level = 0, bass = 0;
    bool beat = false, drop = false;
};

// Kept across frames.
struct TuringState {
    GrayScott current = kTuringPresets[0];
    int preset = 0;
    float sincePreset = 0;  // s since the last preset change
    float time = 0;         // simulation time
    float pulse = 0;        // beat pulse of the display
    Lcg32 random{2026u};    // the first field grows quickly (preset 5)
};

struct TuringFrame {
    float dt = 0;        // the clamped step
    bool reset = false;  // the field starts again at A = 1, B = 0
    std::array<TuringSeed, kMaxTuringSeeds> seeds{};
    int seedCount = 0;
    int steps = 1;
};

// One frame: restart (new field, eight seeds, a random preset), preset changes on a drop or a late
// beat, bass seeds, easing and the step count.
TuringFrame advanceTuring(TuringState& state, float dt, bool restart, const TuringMusic& music);
