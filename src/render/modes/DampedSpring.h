// A value pulled towards a target by a damped spring. Scene modes use it for cameras, shapes and
// anything that should ease in rather than jump; integration runs in sub-steps of at most 1/120 s so
// a long frame neither overshoots nor explodes.
#pragma once

struct DampedSpring {
    float value = 0;
    float velocity = 0;

    // Moves towards `target` with angular frequency `omega` (1/s) and `dampingRatio` (1: fastest
    // approach without overshoot; below 1 it rings). A dt of 0 or less leaves it unchanged.
    void step(float target, float omega, float dt, float dampingRatio = 1.0f);

    // Puts the spring at rest on `at`.
    void reset(float at) {
        value = at;
        velocity = 0;
    }
};
