// The slime mould's CPU side: agent count, trail size, and the per-frame simulation block, deposit,
// diffusion and display values from the music. Pure logic.
#pragma once

#include <cstdint>

#include "render/FrameBlock.h"
#include "render/modes/SimBlock.h"

inline constexpr int kTrailRows = 540;
inline constexpr int kMaxSlimeAgents = 1 << 20;
inline constexpr float kMaxSlimeStep = 0.05f;  // s of simulation per frame at most

// clamp(250,000 + 774,000 × density, 1,000, 1,048,576).
int slimeAgentCount(float density);

// max(16, round(540 × aspect)): the trail's width for an output of this aspect (width / height).
int trailWidth(float aspect);

struct SlimeMusic {
    float level = 0, bass = 0, mids = 0, highs = 0;
    float pulse = 0;      // beat pulse 0..1
    bool beat = false;    // a beat in this frame
    float dropFlash = 0;  // the frame block's drop flash
};

struct SlimeStep {
    float dt = 0;  // s since the previous frame (clamped here)
    int agents = 0;
    int trailWidth = 16;
    bool restart = false;
    SlimeMusic music;
};

// Kept across frames.
struct SlimeMouldState {
    float time = 0;   // sum of the clamped steps
    float flash = 0;  // beat flash
    uint32_t frameCounter = 0;
};

// Everything the frame's passes need.
struct SlimeFrame {
    SimBlock block;     // the agents' simulation
    float deposit = 0;  // scent one agent adds per frame (normalised by the agent density)
    Vec4 diffuse;       // 1 / width, 1 / 540, decay factor, neighbourhood share 0.3
    Vec4 display;       // tone scale 0.025, pulse (beat flash + drop flash)
};

SlimeFrame advanceSlimeMould(SlimeMouldState& state, const SlimeStep& step);
