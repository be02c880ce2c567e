// The Mandelbulb's distance estimate on the CPU, the same formula as "shaders/mandelbulb.frag", so
// the camera can probe the surface and keep out of the skin.
#pragma once

#include "render/modes/Vec3.h"

struct BulbShape {
    float power = 8;       // exponent n of the bulb formula, at least 2.5 in use
    float juliaShare = 0;  // 0 = Mandelbulb, 1 = its Julia set with `julia` as constant
    Vec3 julia;            // Julia constant
};

// Distance from `p` (fractal units) to the surface: 0 inside (the orbit stays below radius 2),
// else 0.5 ln r × r / dr after at most `iterations` steps (at most 10).
float bulbDistance(Vec3 p, const BulbShape& shape, int iterations);
