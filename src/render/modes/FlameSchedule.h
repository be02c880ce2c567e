// The fractal flame's CPU side: the rotational symmetry that steps on after 25 s at a beat (or after
// 30 s regardless), and the four affine maps that follow the bands. Pure logic.
#pragma once

#include <array>

#include "render/FrameBlock.h"

struct FlameSchedule {
    int symmetry = 1;  // 1..6 copies about the centre; kept across restarts
    float timer = 0;   // s since the last step; a restart sets it back to 0
};

// One frame of `dt` seconds; returns the symmetry to use in it.
int advanceFlameSymmetry(FlameSchedule& schedule, float dt, bool beat);

struct FlameBands {
    float bass = 0, mids = 0, highs = 0, level = 0;
};

// The four maps for simulation time `t`: element 2i is the rotation-scale matrix (a, b, c, d) of
// map i, applied as (a x + b y, c x + d y); element 2i + 1 holds the translation (xy), the
// cumulative selection threshold (z) and the variation weight (w).
std::array<Vec4, 8> flameMaps(float t, const FlameBands& bands);
