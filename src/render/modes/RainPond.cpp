// The pond's drops and camera per frame.
#include "render/modes/RainPond.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTau = 6.28318531f;
}

void RainPond::restart() {
    drops_ = {};
    writeIndex_ = 0;
    drizzle_ = 0;
}

// Writes into a ring of kPondDrops (22) slots: the index wraps from 21 back to 0, so a busy
// passage overwrites the oldest drop even while its rings are still younger than kPondDropLife.
void RainPond::addDrop(float x, float z, float time, float strength) {
    drops_[size_t(writeIndex_)] = {x, z, time, strength};
    writeIndex_ = (writeIndex_ + 1) % kPondDrops;
}

void RainPond::frame(const SceneFrame& input) {
    const AnalysisFrame& a = *input.analysis;
    const SectionValues& s = a.section;
    const float v = sceneStep(input.dt);
    const float now = float(input.time);

    if (beatHeard(a)) {
        // For a random value in 0..1, the square root spreads beat drops evenly over the area of a
        // disc of radius 8.5 instead of crowding its centre.
        const float radius = 8.5f * std::sqrt(random_.next());
        const float angle = kTau * random_.next();
        addDrop(radius * std::cos(angle), radius * std::sin(angle), now, 0.7f + 0.8f * a.beatPulse);
    }
    // An impact always falls in the middle, even in silence.
    if (impactThisFrame(a)) addDrop(0, 2.5f, now, s.impactNow + 1.4f);

    if (!a.silent) {
        // Drops per 0.16 s, never below 0.05. For example, highs 0.5 gives 1.3; a full build-up
        // multiplies that by 3.5 (4.55), and full calm by 0.4.
        const float rate = std::max(0.05f, (0.4f + 1.8f * a.highs) * (1 + 2.5f * s.buildUp) * (1 - 0.6f * s.calm));
        // The fractional drops are carried over between frames. At rate 1.3 and v = 1/60 s this
        // adds about 0.135, so a drop falls roughly every 7 to 8 frames.
        drizzle_ += rate * v / 0.16f;
        while (drizzle_ >= 1) {
            drizzle_ -= 1;
            const float radius = 14.45f * std::sqrt(random_.next());
            const float angle = kTau * random_.next();
            addDrop(radius * std::cos(angle), radius * std::sin(angle), now, 0.12f + 0.22f * random_.next());
        }
    }
    // Turns 0.02 rad per second; wrapping at 2π keeps the float precise over long runs.
    orbit_ = std::fmod(orbit_ + 0.02f * v, kTau);
}

PondWaves livePondWaves(const std::array<PondDrop, kPondDrops>& drops, float now) {
    PondWaves waves;
    for (const PondDrop& d : drops) {
        const float age = now - d.start;
        // A slot with strength 0 is free. Drops whose start lies after `now` are skipped.
        if (d.strength <= 0 || age < 0 || age > kPondDropLife) continue;
        float* out = &waves.drops[size_t(4 * waves.count++)];
        out[0] = d.x;
        out[1] = d.z;
        out[2] = age;
        // The fade is exp(-0.85 × age): at the life end of 4.2 s about 0.028 of the drop's
        // strength remains.
        out[3] = d.strength * std::exp(-0.85f * age);
    }
    return waves;
}

PondCamera RainPond::camera(const SceneFrame& input) const {
    const float g = orbit_ + input.view.yaw;
    // The zoom is floored at 0.2, so the distance is at most 52.5.
    const float m = 10.5f / std::max(input.view.zoom, 0.2f);
    const float y = std::clamp(6 * std::sin(input.view.pitch) + 3.4f, 0.4f, 14.0f);
    const float focal = 1.0f / std::tan(25.0f * 3.14159265f / 180.0f);
    // The look vector is the point (0, -1.2, 0) minus the eye; coverFrame follows only orbit_, not
    // the mouse yaw.
    return {{m * std::sin(g), y, m * std::cos(g), focal},
            {-m * std::sin(g), -1.2f - y, -m * std::cos(g), 0.42f},
            {std::cos(orbit_), -std::sin(orbit_), 0, 0}};
}
