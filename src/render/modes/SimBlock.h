// The particle simulations' parameter block (std140, binding 1, 320 bytes): filled on the CPU each
// frame and read by every simulation shader as `SimBlock` (shaders/particle_sim.glsl).
#pragma once

#include <array>
#include <cstddef>

#include "render/FrameBlock.h"

inline constexpr int kMaxBursts = 8;

struct SimBlock {
    Vec4 uSim;                            // dt (at most 0.05 s), simulation time, beat kick, mode-specific
    IVec4 uSimCounts;                     // particle count, bursts or shape index, 1 in a restart frame, random seed
    Vec4 uSimParams;                      // mode-specific
    std::array<Vec4, kMaxBursts> uBurst;  // fireworks: place, speed, hue; flame: affine maps
    std::array<IVec4, kMaxBursts> uBurstRange;  // first index, count, kind
    Vec4 uSimParams2;                           // mode-specific (shape modes)
};

static_assert(sizeof(SimBlock) == 320);
static_assert(offsetof(SimBlock, uSim) == 0);
static_assert(offsetof(SimBlock, uSimCounts) == 16);
static_assert(offsetof(SimBlock, uSimParams) == 32);
static_assert(offsetof(SimBlock, uBurst) == 48);
static_assert(offsetof(SimBlock, uBurstRange) == 176);
static_assert(offsetof(SimBlock, uSimParams2) == 304);
