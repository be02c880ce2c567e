// The scene modes' small random generator: a 32-bit linear congruential sequence whose draws are
// reproducible across runs and identical wherever a shader or test repeats them.
#pragma once

#include <cstdint>

struct Lcg32 {
    uint32_t state = 1;

    // Advances once and returns a value in [0, 1) from the upper 24 bits.
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};
