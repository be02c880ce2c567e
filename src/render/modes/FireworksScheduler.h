// When fireworks bursts go off, where, how strong and of which kind, and which ring of particle
// indices each one takes over. Pure logic, run once per frame before the simulation block is sent.
#pragma once

#include <array>
#include <cstdint>

#include "render/modes/SimBlock.h"

enum class BurstKind : int32_t { Sphere = 0, Ring = 1, Willow = 2, Crackle = 3 };

struct FireworksBurst {
    float x = 0, y = 0;  // place in 2D units (y from −0.5 to 0.5)
    float strength = 0;  // initial spark speed
    float hue = 0;       // 0..1 into the palette
    BurstKind kind = BurstKind::Sphere;
    int32_t first = 0;  // first reserved particle index
    int32_t count = 0;  // reserved particles from `first`, wrapping around the particle count
};

struct FireworksScheduler {
    float timer = 0;                // seconds since the last burst (real time, not clamped)
    int32_t ring = 0;               // next free index
    uint32_t random = 0x9E3779B9u;  // xorshift-32 state, never 0
};

struct FireworksInput {
    float dt = 0;  // seconds since the previous frame
    bool beat = false;
    bool silent = false;
    float bass = 0;
    float aspect = 1;   // picture width / height
    int32_t count = 0;  // particles of the mode
};

struct FireworksFrame {
    std::array<FireworksBurst, kMaxBursts> bursts{};
    int burstCount = 0;
};

// One xorshift-32 draw (shifts 13, 17, 5) as a value in [0, 1) from the upper 24 bits.
float nextXorshift(uint32_t& state);

// Decides this frame's bursts and reserves their index ranges.
FireworksFrame scheduleFireworks(FireworksScheduler& scheduler, const FireworksInput& input);
