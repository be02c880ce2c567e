// The flame's symmetry timer and its four maps.
#include "render/modes/FlameSchedule.h"

#include <cmath>

namespace {
constexpr float kStepAtBeatAfter = 25;  // s
constexpr float kStepAfter = 30;        // s
}  // namespace

int advanceFlameSymmetry(FlameSchedule& s, float dt, bool beat) {
    if (std::isfinite(dt) && dt > 0) s.timer += dt;
    // A beat steps the symmetry once 25 s have passed; without beats it steps at 30 s.
    if ((beat && s.timer >= kStepAtBeatAfter) || s.timer >= kStepAfter) {
        // Cycles 1, 2, …, 6 and back to 1.
        s.symmetry = s.symmetry % 6 + 1;
        s.timer = 0;
    }
    return s.symmetry;
}

std::array<Vec4, 8> flameMaps(float t, const FlameBands& bands) {
    const float energy[4] = {bands.bass, bands.mids, bands.highs, bands.level};
    float weights[4];
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        // The 0.25 floor keeps every map selectable in silence: with all energies 0 the thresholds
        // are 0.25, 0.5, 0.75 and 1.
        weights[i] = 0.6f * energy[i] + 0.25f;
        sum += weights[i];
    }
    std::array<Vec4, 8> maps{};
    float cumulative = 0;
    for (int i = 0; i < 4; ++i) {
        const float fi = float(i);
        const float e = energy[i];
        const float angle = 0.5f * std::sin((0.02f * fi + 0.07f) * t + fi) + 0.9f * fi + 0.35f * e;
        const float scale = 0.07f * std::sin(2 * fi + 0.05f * t) + 0.5f + 0.1f * e;
        const float c = scale * std::cos(angle), s = scale * std::sin(angle);
        maps[size_t(2 * i)] = {c, -s, s, c};
        cumulative += weights[i];
        maps[size_t(2 * i + 1)] = {0.7f * std::cos(0.03f * t + 1.7f * fi), 0.7f * std::sin(0.04f * t + 1.7f * fi),
                                   cumulative / sum, 0.45f + 0.35f * std::sin(1.3f * fi + 0.06f * t)};
    }
    return maps;
}
