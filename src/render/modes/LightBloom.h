// The light bloom (mode 51), CPU side: the openness spring that a build-up closes and a drop throws
// open, the spiral of light on the beats, heart glow, hue, rotation and the orbiting camera.
#pragma once

#include "render/modes/DampedSpring.h"
#include "render/modes/SceneFrame.h"
#include "render/modes/SceneMath.h"

inline constexpr float kBloomMaxOpenness = 1.3f;

// A point of a petal's midrib at fraction s of its length: (outwards, upwards) from the base. The
// midrib is a circular arc whose angle from the vertical grows from `tilt` by `curl` per length.
// Closed form; below |curl| = 1e-4 the straight line it tends to.
struct MidribPoint {
    float out = 0, up = 0;
};
MidribPoint midribPoint(float tilt, float curl, float length, float s);

class LightBloom {
public:
    // Entering the mode: a closed bud (openness at rest at 0.2, followers 0, heart glow 0.4, no
    // pollen burst). Rotation and orbit carry on.
    void restart();
    void frame(const SceneFrame& input);

    float openness() const;  // the value the shaders get, at most 1.3
    float rawOpenness() const { return openness_.value; }
    float buildUpFollower() const { return buildUp_; }
    float timeSinceDrop() const { return sinceDrop_; }
    float dropFlash() const { return dropFlash_; }
    float spiralPosition() const { return spiral_; }
    float spiralGlow() const { return spiralGlow_; }
    float heartGlow() const { return heartGlow_; }
    float hue() const { return hue_; }
    float rotation() const { return rotation_; }
    float sway() const { return sway_; }
    float sparkle() const { return sparkle_; }
    V3 eye() const { return eye_; }
    V3 viewDirection() const { return forward_; }
    const Mat4& viewProjection() const { return viewProjection_; }

private:
    DampedSpring openness_{0.2f, 0};
    float buildUp_ = 0, calm_ = 0;
    float dropFlash_ = 0, sinceDrop_ = 100;
    float spiral_ = 0, spiralGlow_ = 0, heartGlow_ = 0.4f, hue_ = 0;
    float rotation_ = 0, orbit_ = 0, sway_ = 0, sparkle_ = 0;
    V3 eye_, forward_;
    Mat4 viewProjection_{};
};
