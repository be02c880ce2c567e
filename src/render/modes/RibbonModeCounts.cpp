// Counts of the ribbon modes and the Hopf phase step.
#include "render/modes/RibbonModeCounts.h"

#include <algorithm>
#include <cmath>

namespace {
float clampedDensity(float density) {
    return std::isfinite(density) ? std::clamp(density, 0.0f, 1.0f) : 0.0f;
}
int scaled(int base, int extra, float density) {
    return base + int(std::floor(float(extra) * clampedDensity(density)));
}
}  // namespace

int hopfFibresPerRing(float density) {
    return scaled(18, 18, density);
}
int lightRibbonCount(float density) {
    return scaled(16, 20, density);
}
int bezierCurveCount(float density) {
    return scaled(4, 6, density);
}

int hopfInstances(float density) {
    return kHopfRings * hopfFibresPerRing(density);
}
int bezierInstances(float density) {
    return 2 * kBezierEchoes * bezierCurveCount(density);
}

float nextHopfPhase(float phase, float level, float pulse, float dt) {
    if (!(dt > 0)) return phase;
    // The shader turns by the phase and by 0.7 × phase: both repeat after 20π, so wrapping there
    // keeps the picture continuous and the float precise over a long run.
    constexpr float kPeriod = 20.0f * 3.14159265f;
    return std::fmod(phase + (0.05f + 0.3f * level + 0.4f * pulse) * dt, kPeriod);
}
