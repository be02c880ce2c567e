// When the interface hides itself: after 2.5 s without input (12 s with the mouse resting over one
// of its windows) it fades out; any input brings it back quickly.
#pragma once

#include <algorithm>
#include <cmath>

struct InterfaceVisibility {
    float activitySeconds = 0;  // since the last interface activity
    bool visible = true;
    float opacity = 1;  // 0..1, the global alpha of the windows that hide

    // `activity`: input seen by the interface this frame; `loopIdleSeconds`: the frame loop's own
    // idle time (mouse moves over the picture count there).
    void update(bool activity, double loopIdleSeconds, bool mouseOverWindow, float dt) {
        activitySeconds = activity ? 0.0f : activitySeconds + dt;
        const double idle = std::min<double>(activitySeconds, loopIdleSeconds);
        visible = idle < (mouseOverWindow ? 12.0 : 2.5);
        const float tau = visible ? 0.08f : 0.4f;
        opacity += ((visible ? 1.0f : 0.0f) - opacity) * (1.0f - std::exp(-dt / tau));
        opacity = std::clamp(opacity, 0.0f, 1.0f);
    }
};
