// The exponential follower the detectors are built from: moves a value towards a target with
// separate rise and fall times.
#pragma once

#include <algorithm>
#include <cmath>

inline float followTowards(float value, float target, float riseSeconds, float fallSeconds, float dt) {
    const float tau = std::max(value < target ? riseSeconds : fallSeconds, 0.0001f);
    return value + (1.0f - std::exp(-dt / tau)) * (target - value);
}

inline float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

struct Follower {
    float rise;
    float fall;
    float value = 0.0f;
    void follow(float target, float dt) { value = followTowards(value, target, rise, fall, dt); }
};
