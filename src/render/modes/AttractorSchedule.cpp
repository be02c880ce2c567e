// The attractor switch and the burst spring.
#include "render/modes/AttractorSchedule.h"

#include <cmath>

int attractorAt(float simulationTime) {
    if (!std::isfinite(simulationTime) || simulationTime < 0) return 0;
    return int(std::fmod(std::floor(simulationTime / kAttractorPeriod), 3.0f));
}

void advanceAttractorBurst(DampedSpring& spring, float dt, bool beat, float bass) {
    if (beat) spring.velocity += 1.6f * (bass + 0.35f);
    // Stiffness ω² = 55 and damping 2ζω = 7.5 per second.
    const float omega = std::sqrt(55.0f);
    spring.step(0, omega, dt, 7.5f / (2 * omega));
}
