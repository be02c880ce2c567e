// Filling the frame block: the render-side accumulators (journey, rotation, voice phase, drop
// flash, cover fade, palette) and the history ring's bookkeeping. Pure logic, no GL.
#pragma once

#include <span>

#include "render/FrameBlock.h"
#include "render/FrameInput.h"

inline constexpr int kHistoryColumns = 128;
inline constexpr int kHistoryRows = 96;
inline constexpr float kHistoryRowsPerSecond = 50;

// Kept across frames by the renderer.
struct FrameState {
    float journey = 0;   // grows with the music, never shrinks
    float rotation = 0;  // slowly turning angle
    float voicePhase = 0;
    float dropFlash = 0;
    float coverFade = 0;        // 0..1 before the smoothstep
    unsigned coverTexture = 0;  // the cover the fade belongs to
    Palette palette;
    bool paletteSet = false;
};

struct HistoryRing {
    float accumulator = 0;  // rows owed, the fraction is the way to the next row
    int newest = 0;         // newest row 0..95
};

// Rows to write this frame: positions first, first + 1, ... (mod 96), all with the same new row.
struct HistoryRows {
    int first = 0;
    int count = 0;
};

// Advances the ring by dt. After a stall at most one full ring is rewritten.
HistoryRows advanceHistory(HistoryRing& ring, float dt);

// One history row of 128 RGBA texels: mono, left, right band values interpolated across the
// columns, alpha 0. Left and right fall back to mono when empty.
void buildHistoryRow(std::span<const float> mono, std::span<const float> left, std::span<const float> right,
                     std::span<float, kHistoryColumns * 4> row);

// The left/right pair is used only when both match the mono band count and carry 512 samples.
bool stereoPairValid(const FrameInput& input);

// Modes that handle the cover themselves or have a scene background of their own.
bool modeHasOwnBackground(int mode);

// Star-flight particles behind the mode: `particle_density` × 1400 when allowed, else 0.
int starFlightCount(const FrameInput& input, int mode);

// Moves the accumulators and the palette by one frame.
void advanceFrameState(FrameState& state, const FrameInput& input, int mode);

// The shaders' `palette(t)` for this block on the CPU, for colours that are constant over a frame.
Color3 paletteColor(const FrameBlock& block, float t);

// The block for this frame from the state after advanceFrameState.
FrameBlock buildFrameBlock(const FrameState& state, const FrameInput& input, int mode, int sceneWidth, int sceneHeight,
                           const HistoryRing& history);
