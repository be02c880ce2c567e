// What the CPU side of a scene mode sees of one frame: the analysis, the mouse view, the clock and the
// scene's shape. Plain values, so tests script frames without a renderer.
#pragma once

#include <algorithm>

#include "analysis/AnalysisFrame.h"
#include "render/ViewState.h"

struct SceneFrame {
    const AnalysisFrame* analysis = nullptr;  // required
    ViewState view;
    double time = 0;   // seconds since start
    float dt = 0;      // seconds since the previous frame, unclamped
    float aspect = 1;  // scene width / height
    float height = 1;  // scene height in pixels
};

// The scene modes' step: dt held within 0..0.1 s so a stall neither jumps nor explodes.
inline float sceneStep(float dt) {
    return dt > 0 ? std::min(dt, 0.1f) : 0.0f;
}
inline bool impactThisFrame(const AnalysisFrame& a) {
    return a.section.impactNow > 0;
}
inline bool beatHeard(const AnalysisFrame& a) {
    return a.beat && !a.silent;
}
