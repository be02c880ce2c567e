// Mouse view: drag turns, the wheel zooms, everything clamped and smoothed.
#include "render/ViewState.h"

#include <algorithm>
#include <cmath>

void updateView(ViewState& view, const ViewInput& input, float dt) {
    // Resets the current values too, not only the targets, so a mode change jumps back without
    // easing.
    if (input.modeChanged) view = ViewState{};
    if (input.dragging) {
        // At uiScale 2 a pixel turns 0.003 rad; scales below 0.5 count as 0.5.
        const float k = 0.006f / std::max(0.5f, input.uiScale);
        view.targetYaw += k * input.dragDx;
        view.targetPitch = std::clamp(view.targetPitch + k * input.dragDy, -kViewPitchLimit, kViewPitchLimit);
    }
    if (input.wheelSteps != 0)
        view.targetZoom = std::clamp(view.targetZoom * std::exp(0.12f * input.wheelSteps), kViewZoomMin, kViewZoomMax);
    // Coming after drag and wheel, a reset wins in its frame; it sets only targets, so the view
    // eases back.
    if (input.reset) {
        view.targetYaw = view.targetPitch = 0;
        view.targetZoom = 1;
    }
    // Exponential following independent of frame rate: at dt = 1/60 follow is about 0.154, and a
    // negative dt gives 0.
    const float follow = 1.0f - std::exp(-10.0f * std::max(dt, 0.0f));
    view.yaw += (view.targetYaw - view.yaw) * follow;
    view.pitch += (view.targetPitch - view.pitch) * follow;
    view.zoom += (view.targetZoom - view.zoom) * follow;
}

void applyViewOption(ViewState& view, float yaw, float pitch, float zoom) {
    view.yaw += yaw;
    view.pitch += std::clamp(pitch, -kViewPitchLimit, kViewPitchLimit);
    view.zoom = std::clamp(zoom, kViewZoomMin, kViewZoomMax);
    view.targetYaw = view.yaw;
    view.targetPitch = view.pitch;
    view.targetZoom = view.zoom;
}

bool viewIsModified(const ViewState& view) {
    // The smoothed zoom approaches 1 but stalls one float step below it, so it gets a tolerance too.
    return std::fabs(view.yaw) >= 0.001f || std::fabs(view.pitch) >= 0.001f || std::fabs(view.zoom - 1.0f) >= 0.001f;
}
