// The terrain (mode 48), CPU side: a slow orbit around the spectrum landscape, a camera that a
// build-up draws closer with a narrower view, and the lift that raises the land with the level.
#pragma once

#include "render/modes/DampedSpring.h"
#include "render/modes/SceneFrame.h"
#include "render/modes/SceneMath.h"

class Terrain {
public:
    // Entering the mode: distance factor and field of view at rest at 1 and 55°. The orbit carries on.
    void restart();
    void frame(const SceneFrame& input);

    float distanceFactor() const { return distance_.value; }
    float fieldOfViewDegrees() const { return fieldOfView_.value; }
    float lift() const { return lift_; }
    const Mat4& viewProjection() const { return viewProjection_; }

private:
    float orbit_ = 0;
    DampedSpring distance_{1, 0};
    DampedSpring fieldOfView_{55, 0};
    float lift_ = 0;
    Mat4 viewProjection_{};
};
