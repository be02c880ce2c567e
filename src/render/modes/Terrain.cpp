// The terrain's orbit, springs and camera per frame.
#include "render/modes/Terrain.h"

#include <algorithm>
#include <cmath>

void Terrain::restart() {
    // Only the springs are reset; orbit_ and lift_ keep their values.
    distance_.reset(1);
    fieldOfView_.reset(55);
}

void Terrain::frame(const SceneFrame& input) {
    const AnalysisFrame& a = *input.analysis;
    const float v = sceneStep(input.dt);
    const float buildUp = a.section.buildUp;
    // Calm at 1 halves the orbit speed. The fmod keeps the angle within one turn, so float
    // precision does not wear away.
    orbit_ = std::fmod(orbit_ + (1 - 0.5f * a.section.calm) * 0.037f * v, 6.28318531f);
    distance_.step(1 - 0.22f * buildUp, 1.1f, v);
    fieldOfView_.step((1 - 0.12f * buildUp) * 55, 1.1f, v);
    // The lift eases towards (level - 0.3) × 0.5; level 0.3 rests at 0. The easing rate is capped
    // at 1.
    lift_ += ((a.level - 0.3f) * 0.5f - lift_) * std::min(6 * v, 1.0f);

    const float angle = input.view.yaw + orbit_;
    // The zoom floor of 0.2 limits how far the camera backs off.
    const float t = 9.4f * distance_.value / std::max(input.view.zoom, 0.2f);
    const V3 eye{t * std::sin(angle), std::max(0.6f, 6 * std::sin(input.view.pitch) + 3.1f * distance_.value),
                 t * std::cos(angle)};
    const float fov = std::clamp(fieldOfView_.value, 10.0f, 120.0f);
    viewProjection_ =
        multiply(perspective(fov * kDegrees, input.aspect, 0.1f, 200), lookAt(eye, V3{0, -0.6f, 0}, V3{0, 1, 0}));
}
