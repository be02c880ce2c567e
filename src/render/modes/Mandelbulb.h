// The living Mandelbulb's CPU part: shapes the bulb with the music (power, Julia share, hue, beat
// wave, drop flash) and directs a camera through five kinds of shots, probing the surface with the
// shader's own distance estimate. Pure logic: the GL pass reads its uniforms.
#pragma once

#include <array>
#include <cstdint>

#include "render/FrameBlock.h"
#include "render/modes/DampedSpring.h"
#include "render/modes/Lcg32.h"
#include "render/modes/MandelbulbEstimate.h"

struct AnalysisFrame;

// One row of the shot table.
struct BulbShot {
    float distance;     // world units (shot 3: the height factor above the surface)
    float pitch;        // radians
    float yawSpeed;     // radians per second
    float fieldOfView;  // degrees, vertical
    float rate;         // spring ω of the distance; 0.8 × rate for pitch and field of view
};

// 0 wide (calm), 1 orbit, 2 close, 3 hovering over the skin (build-up), 4 after a drop.
const BulbShot& bulbShot(int index);

inline constexpr float kBulbWorldScale = 3.4f;  // world units per fractal unit
inline constexpr int kBulbProbeIterations = 7;  // the CPU estimate of probe and push-out
inline constexpr int kBulbShaderIterations = 8;
inline constexpr int kBulbMarchSteps = 96;

struct MandelbulbInput {
    const AnalysisFrame* analysis = nullptr;  // required
    float dt = 0;                             // seconds since the previous frame
    double time = 0;                          // seconds since start
    float viewYaw = 0, viewPitch = 0, zoom = 1;
};

// Everything the bulb remembers between frames; public so tests can read it.
struct MandelbulbState {
    DampedSpring power, juliaShare;
    float powerOffset = 0;
    float powerOmega = 0.8f;  // ω used for the power in the latest frame
    float sinceDrop = 1000;   // seconds
    float hue = 0;
    float buildUp = 0;      // b̄, smoothed build-up
    float buildUpSlow = 0;  // the second follower, narrows the colours
    float calm = 1;         // c̄
    float phase = 0;        // ψ, the slow swing of the power
    float juliaAngle = 0;   // τ
    Vec3 julia;
    float waveRadius = 2, wavePulse = 0, dropFlash = 0;
    float orbit = 0, tilt = 0;
    int shot = 0;
    float shotTime = 0, shotDuration = 16;
    DampedSpring distance, pitch, fieldOfView, yawSpeed;
    float yaw = 0;
    float surfaceRadius = 3.57f;  // world units from the centre to the probed skin
    float probeTimer = 1000;
    int pushes = 0;  // push-outs in the latest frame
    Lcg32 random{1};

    // Camera of the latest frame in world units, before the fractal's frame is applied.
    Vec3 viewDirection{0, 0, 1};  // from the centre towards the camera
};

class Mandelbulb {
public:
    Mandelbulb() { reset(); }

    // Back to the opening shot with springs at rest; called on every return to the mode.
    void reset();
    // One frame.
    void update(const MandelbulbInput& input);

    const MandelbulbState& state() const { return state_; }
    BulbShape shape() const { return {state_.power.value, state_.juliaShare.value, state_.julia}; }

    // The camera and the key light in fractal units (after tilt, orbit and the 1 / 3.4 scale).
    Vec3 eyeInFractal() const;
    // Uniform locations 0–7 of "shaders/mandelbulb.frag" for a target `renderHeight` pixels high.
    std::array<Vec4, 8> uniforms(float highs, int renderHeight) const;

private:
    Vec3 toFractal(Vec3 worldVector) const;  // a direction: turned, not scaled
    float effectivePitch(float viewPitch) const;
    void chooseShot();
    void probeSurface();
    void pushOut();

    MandelbulbState state_;
};
