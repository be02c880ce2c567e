// Sub-stepped semi-implicit Euler integration of the damped spring.
#include "render/modes/DampedSpring.h"

#include <algorithm>
#include <cmath>

void DampedSpring::step(float target, float omega, float dt, float dampingRatio) {
    if (!(dt > 0)) return;
    // At dt = 1/60 this makes 2 sub-steps of 1/120 s, at dt = 0.1 it makes 12; a NaN dt was
    // already turned away by !(dt > 0).
    const int steps = std::max(1, static_cast<int>(std::ceil(120.0f * dt)));
    const float h = dt / static_cast<float>(steps);
    const float stiffness = omega * omega;
    const float damping = 2.0f * dampingRatio * omega;
    for (int i = 0; i < steps; ++i) {
        // Velocity is updated first and the position uses the new velocity, which keeps the stiff
        // spring stable.
        velocity += ((target - value) * stiffness - damping * velocity) * h;
        value += velocity * h;
    }
}
