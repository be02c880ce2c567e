// The flower's opening, glows and camera per frame, and the closed-form midrib.
#include "render/modes/LightBloom.h"

#include <algorithm>
#include <cmath>

MidribPoint midribPoint(float tilt, float curl, float length, float s) {
    // The arc's chord: length s at the mean angle, shortened by sin(h) / h of the half turn h. In this
    // form nothing is divided by the curl itself, which passes 0 whenever the bud opens.
    const float half = 0.5f * curl * s;
    // Below |curl| = 1e-4 over the whole length (and at the base) that is the straight line.
    const float chord = std::fabs(half) < 5e-5f ? 1.0f : std::sin(half) / half;
    const float mean = tilt + half;
    return {length * s * chord * std::sin(mean), length * s * chord * std::cos(mean)};
}

void LightBloom::restart() {
    openness_.reset(0.2f);
    buildUp_ = calm_ = 0;
    heartGlow_ = 0.4f;
    spiral_ = spiralGlow_ = dropFlash_ = hue_ = 0;
    sinceDrop_ = 100;
}

float LightBloom::openness() const {
    return std::min(openness_.value, kBloomMaxOpenness);
}

void LightBloom::frame(const SceneFrame& input) {
    const AnalysisFrame& a = *input.analysis;
    const SectionValues& s = a.section;
    const float v = sceneStep(input.dt);
    const float time = float(input.time);

    buildUp_ += (s.buildUp - buildUp_) * std::min(1.1f * v, 1.0f);
    calm_ += ((s.active ? s.calm : 1.0f) - calm_) * std::min(0.6f * v, 1.0f);

    // A drop throws the flower open; for three seconds the light damping lets it overshoot.
    if (impactThisFrame(a)) {
        dropFlash_ = 1;
        sinceDrop_ = 0;
        openness_.velocity += 2.2f;
    }
    sinceDrop_ = std::min(sinceDrop_ + v, 1000.0f);
    dropFlash_ *= std::exp(-1.5f * v);

    const float closing = 1 - 0.92f * std::clamp((buildUp_ - 0.08f) / 0.45f, 0.0f, 1.0f);
    const float target = std::max(0.04f, (0.06f * std::sin(0.25f * time) * calm_ + 0.72f + 0.25f * a.level) * closing);
    openness_.step(target, 2.2f, v, sinceDrop_ < 3 ? 0.35f : 0.9f);

    if (beatHeard(a) && spiralGlow_ < 0.6f) spiralGlow_ = 1;
    spiral_ = std::fmod(spiral_ + (0.35f + 0.5f * a.level) * v, 1.0f);
    spiralGlow_ *= std::exp(-2.2f * v);

    heartGlow_ += (0.7f * a.bass + 0.9f * buildUp_ + 0.6f * dropFlash_ - heartGlow_) * std::min(3 * v, 1.0f);
    hue_ = std::fmod(hue_ + 0.004f * v, 2.0f);
    rotation_ = std::fmod(rotation_ + (1 - 0.7f * buildUp_) * 0.04f * v, 6.28318531f);
    orbit_ = std::fmod(orbit_ + 0.015f * v, 6.28318531f);
    sway_ = 0.5f * (0.6f + 1.2f * a.mids);
    sparkle_ = 1.5f * std::max(a.highs - 0.3f, 0.0f);

    const float angle = orbit_ + input.view.yaw;
    const float elevation = std::clamp(input.view.pitch + 0.59f, 0.05f, 1.45f);
    const float distance = 13.5f / std::max(input.view.zoom, 0.2f);
    const V3 centre{0, -0.6f, 0};
    eye_ = centre + distance * V3{std::sin(angle) * std::cos(elevation), std::sin(elevation),
                                  std::cos(angle) * std::cos(elevation)};
    forward_ = normalizeOr(centre - eye_, V3{0, 0, -1});
    viewProjection_ = multiply(perspective(50 * kDegrees, input.aspect, 0.1f, 200), lookAt(eye_, centre, V3{0, 1, 0}));
}
