// The singularity's scene values: the song section picks a blend of four presets of fourteen
// parameters, a drop overrides them for a few seconds, and everything glides; beside them the kick,
// flash and shock wave, the disc's phases, the camera and the lens quantities on the picture. Pure
// logic: the GL pass turns the state into uniforms.
#pragma once

#include <array>

#include "render/modes/DampedSpring.h"
#include "render/modes/Vec3.h"

struct AnalysisFrame;
struct SectionValues;

enum SingularityParam : int {
    kDensity,
    kThickness,
    kOrbitSpeed,
    kRingBrightness,
    kRingRadius,
    kLensRadius,
    kCorona,
    kHaloPull,
    kFallingShare,
    kLuminosity,
    kTension,
    kHeat,
    kSky,
    kJets,
    kSingularityParamCount
};

using SingularityParams = std::array<float, kSingularityParamCount>;

inline constexpr int kQuietPreset = 0, kGroovePreset = 1, kPeakPreset = 2, kTensionPreset = 3, kDropPreset = 4;
// Rows 0 quiet, 1 groove, 2 peak, 3 tension, 4 drop.
const SingularityParams& singularityPreset(int row);

// The weights of the four section presets (quiet, groove, peak, tension) for this frame.
std::array<float, 4> singularityPresetWeights(const SectionValues& section);

// The drop's weight of the drop row `time` seconds after it started with `strength`: held for
// 1.2 + 1.8 × strength seconds, then fading with 1.4 s for 4 s, then 0.
float singularityDropWeight(float strength, float time);
// The flash envelope of a drop: a quick rise to full by 0.5 s, a slow decay, nothing from 14 s.
float singularityFlashEnvelope(float strength, float time);

inline constexpr float kSingularityFieldOfView = 42.0f;  // degrees, vertical
inline constexpr float kSingularityNear = 0.1f, kSingularityFar = 400.0f;

struct SingularityInput {
    const AnalysisFrame* analysis = nullptr;  // required
    float dt = 0;
    double time = 0;
    float viewYaw = 0, viewPitch = 0, zoom = 1;
};

struct SingularityState {
    SingularityParams params{};  // smoothed
    float dropTime = 1e9f, dropStrength = 0, dropWeight = 0, flashEnvelope = 0;
    float jetsFollowed = 0, jetLength = 0;
    float bass = 0;  // smoothed
    float kick = 0, flash = 0, shockRadius = 0, shockStrength = 0;
    float orbitPhase = 0, fallPhase = 0, azimuth = 0;
    DampedSpring distance, elevation;
    float distanceTarget = 26, distanceOmega = 0.45f;  // of the latest frame
    Vec3 eye{0, 0, 26};
};

// Quantities on the picture (0..1 coordinates, lengths in picture heights).
struct SingularityLens {
    float centreX = 0.5f, centreY = 0.5f;
    float worldToPicture = 0;  // Q: world length at the hole → picture heights
    float einsteinRadius = 0;  // R
    float ringRadius = 0;
    float shadowShare = 0;
    float brightX = 1, brightY = 0;  // direction of the bright side, aspect-corrected, unit length
};

// Column-major 4 × 4 matrix.
using Mat4 = std::array<float, 16>;

class SingularityScene {
public:
    SingularityScene() { reset(); }
    // Quiet preset, no drop, distance 26 and elevation 0.16 at rest; kick, flash and shock cleared.
    void reset();
    void update(const SingularityInput& input);

    const SingularityState& state() const { return state_; }
    float time() const { return time_; }
    Vec3 viewDirection() const;  // from the eye towards the hole
    Mat4 viewProjection(float aspect) const;
    SingularityLens lens(float aspect) const;
    // The gas sheet's two flow-map phases and the share of the second.
    std::array<float, 3> flowPhases() const;

private:
    SingularityState state_;
    float time_ = 0;
};
