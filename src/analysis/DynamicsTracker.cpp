// A drop needs a beat after more than 3 s of quiet (level 4 dB under its slow average, or no beat for
// 2 s), at least 8 s after the previous drop, with the level back near its average.
#include "analysis/DynamicsTracker.h"

#include <algorithm>
#include <cmath>

#include "analysis/Follower.h"

DynamicsResult DynamicsTracker::update(std::span<const float> samples, bool beat, float secondsSinceBeat, float dt) {
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    const double meanSquare = samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
    const float loudDb = std::max(-90.0f, static_cast<float>(10.0 * std::log10(meanSquare + 1e-12)));

    fastDb_ = followTowards(fastDb_, loudDb, 0.3f, 0.3f, dt);
    slowDb_ = followTowards(slowDb_, loudDb, 2.0f, 8.0f, dt);
    const float difference = fastDb_ - slowDb_;

    DynamicsResult result;
    result.dynamics = clamp01((difference + 9.0f) / 12.0f);
    if (difference < -4.0f || secondsSinceBeat > 2.0f) {
        quietSeconds_ += dt;
    } else {
        quietSeconds_ = std::max(0.0f, quietSeconds_ - dt / 2.0f);
    }
    sinceDrop_ += dt;
    if (beat && quietSeconds_ > 3.0f && sinceDrop_ > 8.0f && difference > -3.0f) {
        result.drop = true;
        quietSeconds_ = 0.0f;
        sinceDrop_ = 0.0f;
    }
    return result;
}
