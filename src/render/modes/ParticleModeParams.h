// The per-frame parameters of the particle modes: the simulation block of each mode from the music
// (restart, seed, clock, the mode's accumulators and schedules) and the drawing table. Pure logic.
#pragma once

#include <cstdint>

#include "render/modes/DampedSpring.h"
#include "render/modes/FireworksScheduler.h"
#include "render/modes/FlameSchedule.h"
#include "render/modes/SimBlock.h"

inline constexpr float kMaxSimulationStep = 0.05f;  // s; longer frames simulate this much

// The analysis values the particle modes follow.
struct ParticleMusic {
    float level = 0, bass = 0, mids = 0, highs = 0;
    float pulse = 0;  // beat pulse, 1 on a beat and decaying
    bool beat = false;
    bool silent = false;
};

struct ParticleStep {
    int mode = 7;
    float dt = 0;         // s since the previous frame (unclamped)
    int32_t count = 256;  // particles this frame
    bool restart = false;
    float aspect = 1;  // scene width / height
    ParticleMusic music;
};

// Kept across frames by the particle system.
struct ParticleModeState {
    uint32_t frameCounter = 0;
    float simulationTime = 0;  // sum of the clamped steps
    float pulsarAngle = 0;
    float flameAngle = 0;
    float smoothedBass = 0;  // the attractor's bend
    DampedSpring attractorBurst;
    FlameSchedule flame;
    FireworksScheduler fireworks;
};

// Advances the clock and the mode's accumulators (a restart resets the attractor spring, the flame
// timer and the fireworks ring and timer first) and returns this frame's block.
SimBlock advanceParticleMode(ParticleModeState& state, const ParticleStep& step);

struct ParticleDrawParams {
    int32_t project = 0;    // 0: 2D, 1: 3D camera
    float streak = 0;       // s of motion drawn behind each particle
    float intensity = 1;    // brightness factor
    float explode = 0;      // attractor burst displacement
    float explodeRate = 0;  // and its rate
};

// The drawing uniforms of a mode (the attractor's spring from `state`).
ParticleDrawParams particleDrawParams(int mode, const ParticleModeState& state);
