// The attractor's CPU side: which of the three systems runs (the next one every 40 s of simulation
// time) and the spring that bursts the drawn cloud apart on a beat. Pure logic.
#pragma once

#include "render/modes/DampedSpring.h"

inline constexpr float kAttractorPeriod = 40;  // s of simulation time per attractor

// 0 Lorenz, 1 Thomas, 2 Aizawa.
int attractorAt(float simulationTime);

// One frame of the burst spring (displacement in `value`, its rate in `velocity`): a beat adds
// 1.6 (bass + 0.35) to the rate; stiffness 55 and damping 7.5 per second pull it back.
void advanceAttractorBurst(DampedSpring& spring, float dt, bool beat, float bass);
