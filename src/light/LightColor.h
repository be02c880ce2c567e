// Colour arithmetic shared by the light effects and the ambilight: palette lookup, the saturation
// boost, gamma-corrected bytes, the colour source, the effects' random numbers and the guard that
// turns non-finite analysis values into 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/Palette.h"

namespace light {

// NaN and ±infinity become 0, so every later clamp, power and cast sees a number.
inline float finiteOr0(float v) {
    return std::isfinite(v) ? v : 0.0f;
}
inline float clamp01(float v) {
    return std::clamp(finiteOr0(v), 0.0f, 1.0f);
}

inline Color3 operator+(Color3 a, Color3 b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Color3 operator*(Color3 c, float s) {
    return {c.r * s, c.g * s, c.b * s};
}
// Exact at both ends (t = 0 gives a, t = 1 gives b).
inline Color3 lerp(Color3 a, Color3 b, float t) {
    const float s = 1.0f - t;
    return {a.r * s + b.r * t, a.g * s + b.g * t, a.b * s + b.b * t};
}
inline Color3 maxColor(Color3 a, Color3 b) {
    return {std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b)};
}
// Moves `c` towards white by `amount` (0 = unchanged, 1 = white).
inline Color3 towardsWhite(Color3 c, float amount) {
    return lerp(c, Color3{1, 1, 1}, amount);
}

// The palette as one gradient over x in 0..1: c0 → c1 over the first half, c1 → c2 over the second.
Color3 paletteAt(const PaletteColors& palette, float x);

// Pushes a colour towards its strongest channel (every palette colour an effect uses goes
// through this): m = largest channel, d = 0.35 × smallest, channel → clamp((ch − d)/(m − d) × m).
Color3 saturateColor(Color3 c);

// One output byte: clamp(v, 0, 1)^2.2 × 255, rounded.
uint8_t gammaByte(float v);
// Three bytes for `c` scaled by `scale` into out[0..2].
void writeColorBytes(Color3 c, float scale, uint8_t* out);

// Where the lights take their three colours from (setting `light_colors`).
enum class ColorSource : int { Visualisation = 0, Cover = 1, Fixed = 2 };
// Visualisation: the picture's palette; Cover: the cover's when there is one, else the picture's;
// Fixed: 0.55·c, c and min(1, 0.8·c + 0.2) from the fixed colour c.
PaletteColors lightPalette(ColorSource source, const PaletteColors& visualisation, const PaletteColors* cover,
                           Color3 fixed);

// xorshift32 seeded with 9E3779B9: the effects' random numbers.
struct Xorshift32 {
    uint32_t state = 0x9E3779B9u;
    uint32_t next() {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return state = x;
    }
    // A number in [0, 1): the top 24 bits.
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
};

}  // namespace light
