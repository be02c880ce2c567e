// Preset blend, drop envelope, gliding parameters, kick and shock, camera and lens quantities.
#include "render/modes/SingularityScene.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisFrame.h"

namespace {

// Columns in the order of SingularityParam.
constexpr SingularityParams kPresets[5] = {
    {0.38f, 0.75f, 0.3f, 0.55f, 1.0f, 1.0f, 0.15f, 0.0f, 0.04f, 0.55f, 0.0f, 0.2f, 1.0f, 0.0f},       // quiet
    {0.72f, 0.9f, 0.55f, 0.8f, 1.0f, 1.05f, 0.55f, 0.14f, 0.15f, 0.8f, 0.0f, 0.5f, 0.95f, 0.0f},      // groove
    {1.0f, 1.1f, 1.05f, 1.15f, 1.01f, 1.1f, 0.95f, 0.1f, 0.2f, 1.05f, 0.0f, 0.9f, 0.9f, 0.12f},       // peak
    {0.95f, 0.45f, 0.22f, 1.05f, 0.92f, 1.22f, 0.45f, 0.78f, 0.34f, 0.6f, 0.75f, 0.75f, 0.4f, 0.0f},  // tension
    {1.0f, 1.35f, 1.5f, 1.4f, 1.06f, 1.32f, 1.0f, 0.0f, 0.08f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},         // drop
};

// The start values match the defaults in SingularityState: eye at z = 26 and elevation 0.16 rad.
constexpr float kStartDistance = 26, kStartElevation = 0.16f;
constexpr float kHalfFieldOfView = 0.5f * kSingularityFieldOfView * 3.14159265f / 180.0f;

// The input is clamped, so values below 0 give 0 and values above 1 give 1. For example 0.5 gives
// 0.5 and 0.25 gives 0.15625.
float smoothstep01(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

// Projects a world point to 0..1 picture coordinates.
std::array<float, 2> project(const Mat4& m, Vec3 p) {
    // These are the x, y and w rows of a column-major matrix times (p, 1). The z row is not needed
    // for picture coordinates.
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // Any w closer to 0 than 1e-6, including a tiny negative one, is replaced by +1e-6 to avoid
    // dividing by zero.
    const float safeW = std::fabs(w) > 1e-6f ? w : 1e-6f;
    return {0.5f + 0.5f * x / safeW, 0.5f + 0.5f * y / safeW};
}

}  // namespace

// Rows outside 0..4 are clamped to the nearest preset.
const SingularityParams& singularityPreset(int row) {
    return kPresets[std::clamp(row, 0, 4)];
}

// Every case listed in the switch sums to 1: for example Groove with calm 0.4 gives quiet 0.2 and
// groove 0.8. The breath step below keeps that sum. The drop row is never weighted here; update
// blends it in through the drop weight.
std::array<float, 4> singularityPresetWeights(const SectionValues& section) {
    std::array<float, 4> w{};
    if (!section.active) {
        w[kQuietPreset] = 1;
        return w;
    }
    switch (section.section) {
        case SectionState::Quiet:
            w[kQuietPreset] = 1;
            break;
        case SectionState::Groove:
            w[kQuietPreset] = 0.5f * section.calm;
            w[kGroovePreset] = 1 - 0.5f * section.calm;
            break;
        case SectionState::BuildUp:
            // Build-up 0.575 maps to smoothstep(0.5) = 0.5. A breath above that value takes over
            // instead.
            w[kTensionPreset] = std::max(section.breath, smoothstep01((section.buildUp - 0.3f) / 0.55f));
            w[kGroovePreset] = 1 - w[kTensionPreset];
            break;
        case SectionState::Drop:
        case SectionState::Peak:
            w[kPeakPreset] = 1;
            break;
        case SectionState::Outro:
            w[kGroovePreset] = 0.7f;
            w[kQuietPreset] = 0.3f;
            break;
    }
    // The breath before a drop draws every section towards tension.
    if (section.breath > 0.2f && section.section != SectionState::BuildUp) {
        // Scaling by (1 − b) and adding b keeps the sum at 1. With breath 0.6, Quiet becomes quiet
        // 0.4 and tension 0.6.
        for (float& weight : w) weight *= 1 - section.breath;
        w[kTensionPreset] += section.breath;
    }
    return w;
}

// At strength 1 the hold lasts 3 s and the weight is e⁻¹ ≈ 0.37 at 4.4 s. Just before 7 s it is
// still about 0.057, then it drops to 0.
float singularityDropWeight(float strength, float time) {
    const float hold = 1.2f + 1.8f * strength;
    if (time < hold) return strength;
    if (time < hold + 4) return strength * std::exp(-(time - hold) / 1.4f);
    return 0;
}

// The value rises linearly to 0.3 × strength by 0.08 s and to full strength by 0.5 s, then decays
// with a 3.2 s time constant. At 14 s it is about 1.5 % before being cut to 0.
float singularityFlashEnvelope(float strength, float time) {
    if (time >= 14) return 0;
    if (time < 0.08f) return strength * 0.3f * time / 0.08f;
    if (time < 0.5f) return strength * (0.3f + 0.7f * (time - 0.08f) / 0.42f);
    return strength * std::exp(-(time - 0.5f) / 3.2f);
}

void SingularityScene::reset() {
    // Only the azimuth survives a reset, so the camera keeps facing the same way when the mode is
    // entered again.
    const float azimuth = state_.azimuth;
    state_ = SingularityState{};
    state_.params = kPresets[kQuietPreset];
    state_.azimuth = azimuth;
    state_.distance.reset(kStartDistance);
    state_.elevation.reset(kStartElevation);
}

void SingularityScene::update(const SingularityInput& input) {
    const AnalysisFrame& a = *input.analysis;
    const SectionValues& section = a.section;
    SingularityState& s = state_;
    // dt is clamped to 0..0.1 s, so a stalled frame advances the springs and decays by at most 0.1
    // s.
    const float dt = std::clamp(input.dt, 0.0f, 0.1f);
    time_ = float(input.time);

    // Drop: a new impact never lowers the strength of a drop that still weighs.
    if (section.impactNow > 0) {
        float strength = std::clamp(0.6f + 0.4f * section.impactNow, 0.0f, 1.0f);
        // A new impact while the current drop still weighs more than 0.3 keeps the larger
        // strength. Either way the drop timer restarts at 0.
        if (s.dropWeight > 0.3f) strength = std::max(strength, s.dropStrength);
        s.dropStrength = strength;
        s.dropTime = 0;
        s.shockRadius = 1.5f;
        s.shockStrength = 1;
        s.flash = 1;
    }
    s.dropTime += dt;
    s.dropWeight = singularityDropWeight(s.dropStrength, s.dropTime);
    s.flashEnvelope = singularityFlashEnvelope(s.dropStrength, s.dropTime);

    // Parameters glide towards the section blend, overridden by the drop row.
    const std::array<float, 4> w = singularityPresetWeights(section);
    // At 60 fps, follow is about 0.012 per frame with τ 1.4 s, and about 0.105 with τ 0.15 s
    // during a drop.
    const float tau = s.dropWeight > 0.05f ? 0.15f : 1.4f;
    const float follow = 1 - std::exp(-dt / tau);
    for (int p = 0; p < kSingularityParamCount; ++p) {
        float blend = 0;
        for (int row = 0; row < 4; ++row) blend += w[size_t(row)] * kPresets[row][size_t(p)];
        // With drop weight 1 the target is exactly the drop row. With weight 0 it is exactly the
        // section blend.
        const float target = blend + (kPresets[kDropPreset][size_t(p)] - blend) * s.dropWeight;
        s.params[size_t(p)] += (target - s.params[size_t(p)]) * follow;
    }
    s.jetsFollowed += (s.params[kJets] - s.jetsFollowed) * (1 - std::exp(-dt / 2.0f));
    // The flash envelope stretches the jets during a drop even when the followed jets parameter is
    // low.
    s.jetLength = std::max(s.flashEnvelope, s.jetsFollowed);

    // Kick, flash, shock wave.
    if (a.beat && !a.silent) s.kick = std::min(1.0f, s.kick + 0.5f + 0.5f * a.beatPulse);
    s.kick *= std::exp(-5 * dt);
    s.flash *= std::exp(-2 * dt);
    s.shockRadius += 9 * dt;
    s.shockStrength *= std::exp(-0.8f * dt);
    s.bass += (a.bass - s.bass) * std::min(3 * dt, 1.0f);

    // Tension slows everything down.
    const float slow = 1 - 0.85f * s.params[kTension];
    s.orbitPhase += (1 + 0.4f * a.level) * dt * s.params[kOrbitSpeed] * slow;
    s.fallPhase += 0.25f * dt * slow;

    // Camera.
    const float closer = smoothstep01((s.params[kTension] - 0.3f) / 0.6f);
    // At tension 0.9 or more, closer is 1 and the distance is 13.5. A full drop pushes it out by
    // 5. Zoom is floored at 0.2, so the distance grows at most fivefold.
    s.distanceTarget = (19.5f - 6 * closer + 5 * s.dropWeight) / std::max(input.zoom, 0.2f);
    s.distanceOmega = s.dropWeight > 0.05f ? 2.2f : 0.45f;
    s.distance.step(s.distanceTarget, s.distanceOmega, dt);
    s.elevation.step(0.16f + 0.07f * std::sin(0.045f * time_) + 0.08f * closer, 0.5f, dt);
    s.azimuth += 0.035f * dt * slow;
    // ±1.3 rad stays below ±π/2, so the eye never sits straight above or below the hole.
    const float elevation = std::clamp(s.elevation.value + input.viewPitch, -1.3f, 1.3f);
    const float azimuth = s.azimuth + input.viewYaw;
    // At azimuth 0 and elevation 0 this puts the eye at (0, 0, distance), the default eye.
    s.eye =
        Vec3{std::sin(azimuth) * std::cos(elevation), std::sin(elevation), std::cos(azimuth) * std::cos(elevation)} *
        s.distance.value;
}

Vec3 SingularityScene::viewDirection() const {
    return normalize(state_.eye * -1.0f);
}

// This is a standard OpenGL perspective with near 0.1 and far 400, where tx divides ty by the
// aspect. It is multiplied into a look-at view whose z row is −f, so tf = f·eye supplies the
// translation of that row.
Mat4 SingularityScene::viewProjection(float aspect) const {
    const Vec3 f = viewDirection();
    const Vec3 r = normalize(cross(f, Vec3{0, 1, 0}));
    const Vec3 u = cross(r, f);
    const Vec3 e = state_.eye;
    const float ty = 1 / std::tan(kHalfFieldOfView);
    const float tx = ty / std::max(aspect, 1e-6f);
    const float n = kSingularityNear, fa = kSingularityFar;
    const float c = -(fa + n) / (fa - n), d = -2 * fa * n / (fa - n);
    // projection × view, with view rows r, u, −f and translation −eye.
    const float tr = -dot(r, e), tu = -dot(u, e), tf = dot(f, e);
    return {tx * r.x, ty * u.x, c * -f.x,   f.x,  // column 0
            tx * r.y, ty * u.y, c * -f.y,   f.y,  // column 1
            tx * r.z, ty * u.z, c * -f.z,   f.z,  // column 2
            tx * tr,  ty * tu,  c * tf + d, -tf};
}

// The hole sits at the world origin, so its projection is the lens centre.
SingularityLens SingularityScene::lens(float aspect) const {
    const SingularityState& s = state_;
    const Mat4 m = viewProjection(aspect);
    SingularityLens lens;
    const auto centre = project(m, Vec3{});
    lens.centreX = centre[0];
    lens.centreY = centre[1];
    // The picture spans 2 d tan 21° in world units at the hole's distance. At d = 26 that is about
    // 19.96, so Q ≈ 0.050.
    lens.worldToPicture = 1 / (2 * s.distance.value * std::tan(kHalfFieldOfView));
    lens.einsteinRadius = (1 + 0.15f * s.bass) * 1.5f * s.params[kLensRadius] * lens.worldToPicture;
    lens.ringRadius = 1.32f * s.params[kRingRadius] * (1 + 0.05f * s.bass) * lens.worldToPicture;
    lens.shadowShare = 0.93f * lens.ringRadius / std::max(lens.einsteinRadius, 1e-5f);
    // The side of the disc coming towards the eye.
    const float phi = std::atan2(-s.eye.x, s.eye.z);
    const auto bright = project(m, Vec3{std::cos(phi), 0, std::sin(phi)} * 1.32f);
    // Scaling x by the aspect measures the offset in picture heights before normalising. The
    // fallback (1, 0) covers a bright point that projects onto the centre.
    float bx = (bright[0] - centre[0]) * aspect, by = bright[1] - centre[1];
    const float n = std::sqrt(bx * bx + by * by);
    if (n > 1e-6f) {
        bx /= n;
        by /= n;
    } else {
        bx = 1;
        by = 0;
    }
    lens.brightX = bx;
    lens.brightY = by;
    return lens;
}

// x is a quarter of the orbit phase. The two phases are x and x + 0.5 wrapped to 0..1 and scaled
// to 0..4. The share |2fx − 1| is 1 where the first phase wraps and 0 where the second wraps, so
// neither jump shows. For example, orbit phase 2 gives {2, 0, 0}.
std::array<float, 3> SingularityScene::flowPhases() const {
    const float x = 0.25f * state_.orbitPhase;
    const float fx = x - std::floor(x);
    const float fb = (x + 0.5f) - std::floor(x + 0.5f);
    return {4 * fx, 4 * fb, std::fabs(2 * fx - 1)};
}
