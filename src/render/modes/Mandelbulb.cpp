// The bulb's followers, drop and beat wave, the shot director and the camera with its surface probe.
#include "render/modes/Mandelbulb.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisFrame.h"

namespace {

// Indexed by shot number as chooseShot sets it; bulbShot clamps any index into 0..4.
constexpr BulbShot kShots[5] = {
    {13.0f, 0.35f, 0.04f, 48.0f, 0.5f},    // wide, in calm passages
    {9.5f, 0.2f, 0.06f, 46.0f, 0.6f},      // orbit
    {6.8f, 0.45f, 0.035f, 42.0f, 0.55f},   // close
    {0.35f, 0.25f, 0.012f, 34.0f, 0.42f},  // build-up: hovering over the skin
    {15.0f, 0.3f, 0.09f, 54.0f, 2.4f},     // after a drop
};

constexpr float kDegrees = 3.14159265f / 180.0f;
// The probe starts this far out along the view direction and marches towards the centre.
constexpr float kProbeStart = 3.0f;  // fractal units outside the centre
constexpr float kProbeHit = 0.002f;
constexpr int kProbeSteps = 400;
// A reach of 6 from a start of 3 lets the march pass through the centre to the far side before it
// gives up.
constexpr float kProbeReach = 6.0f;
constexpr float kMissRadius = 3.57f;     // world units when the probe finds nothing
constexpr float kSkinClearance = 0.12f;  // world units the camera keeps from the surface
constexpr int kMaxPushes = 6;

Vec3 turnX(Vec3 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec3 turnY(Vec3 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace

const BulbShot& bulbShot(int index) {
    return kShots[std::clamp(index, 0, 4)];
}

void Mandelbulb::reset() {
    // MandelbulbState{} would reset the generator as well, so it is saved and put back.
    const Lcg32 random = state_.random;  // the sequence carries on across returns
    state_ = MandelbulbState{};
    state_.random = random;
    state_.distance.reset(17);
    state_.pitch.reset(0.35f);
    state_.fieldOfView.reset(48);
    state_.yawSpeed.reset(0.04f);
    state_.power.reset(8);
    state_.juliaShare.reset(0);
    state_.shotDuration = 16 + 12 * state_.random.next();
}

Vec3 Mandelbulb::toFractal(Vec3 v) const {
    return turnY(turnX(v, -state_.tilt), -state_.orbit);
}

float Mandelbulb::effectivePitch(float viewPitch) const {
    // The clamp stays below π/2 ≈ 1.571, so the view direction never reaches vertical, where
    // cross(forward, up) in uniforms would be zero.
    return std::clamp(state_.pitch.value + viewPitch, -1.35f, 1.35f);
}

Vec3 Mandelbulb::eyeInFractal() const {
    // The eye is the view direction scaled to the spring's distance, converted to fractal units
    // and turned into the fractal's frame.
    return toFractal(state_.viewDirection) * (state_.distance.value / kBulbWorldScale);
}

void Mandelbulb::update(const MandelbulbInput& input) {
    const AnalysisFrame& a = *input.analysis;
    const SectionValues& section = a.section;
    MandelbulbState& s = state_;
    // Clamping the step to 0.1 s stops the springs and followers from jumping after a stall.
    const float v = std::clamp(input.dt, 0.0f, 0.1f);
    const float time = float(input.time);

    // Followers.
    s.buildUp += (section.buildUp - s.buildUp) * std::min(v, 1.0f);
    s.calm += ((section.active ? section.calm : 1.0f) - s.calm) * std::min(0.6f * v, 1.0f);
    s.phase += (0.02f + 0.05f * section.posSlow) * v;

    // A drop throws the power the other way than last time.
    if (section.impactNow > 0) {
        s.dropFlash = 1;
        s.sinceDrop = 0;
        const float size = 1.6f + 1.8f * s.random.next();
        // Alternates sign: an offset of 0 or below becomes +size, a positive one becomes −size. It
        // then decays with a 30 s time constant.
        s.powerOffset = s.powerOffset > 0 ? -size : size;
    }
    s.sinceDrop += v;
    s.powerOffset *= std::exp(-v / 30.0f);

    // Shape.
    const float powerTarget = std::max(2.5f, 8.0f + 1.4f * std::sin(s.phase) + s.powerOffset + 0.35f * (a.mids - 0.4f));
    // For the first second after a drop the stiffer spring makes the power snap to its new target.
    s.powerOmega = s.sinceDrop < 1.0f ? 5.0f : 0.8f;
    s.power.step(powerTarget, s.powerOmega, v);
    s.juliaAngle += 0.07f * v;
    s.juliaShare.step(0.55f * s.buildUp + 0.05f * a.level, 0.9f, v);
    s.julia = {0.42f * std::cos(s.juliaAngle), 0.3f * std::sin(0.7f * s.juliaAngle), 0.42f * std::sin(s.juliaAngle)};

    // Beat wave and flash.
    if (a.beat && !a.silent && s.waveRadius > 0.9f) {
        s.waveRadius = 0.25f;
        s.wavePulse = std::min(a.bass + 0.4f, 1.2f);
    }
    s.waveRadius = std::min(2.0f, s.waveRadius + 1.1f * v);
    s.wavePulse *= std::exp(-1.4f * v);
    s.dropFlash *= std::exp(-2.0f * v);

    // Colour and the slow turns of the fractal.
    s.hue = std::fmod(s.hue + 0.005f * (a.level + 0.5f) * v, 2.0f);
    s.buildUpSlow += (s.buildUp - s.buildUpSlow) * std::min(0.8f * v, 1.0f);
    s.orbit += (1 - 0.6f * s.buildUp) * (0.025f + 0.03f * a.level) * v;
    s.tilt = 0.25f * std::sin(0.03f * time);
    s.shotTime += v;

    chooseShot();

    // Camera springs and the view direction.
    const BulbShot& shot = bulbShot(s.shot);
    s.pitch.step(shot.pitch, 0.8f * shot.rate, v);
    s.fieldOfView.step(shot.fieldOfView, 0.8f * shot.rate, v);
    s.yawSpeed.step(shot.yawSpeed, 0.8f, v);
    s.yaw += s.yawSpeed.value * v;
    const float yaw = s.yaw + input.viewYaw;
    const float pitch = effectivePitch(input.viewPitch);
    s.viewDirection = {std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};

    s.probeTimer += v;
    // The probe runs every 0.5 s, not every frame.
    if (s.probeTimer >= 0.5f) {
        s.probeTimer = 0;
        probeSurface();
    }

    const float zoom = std::max(input.zoom, 0.2f);
    // In shot 3 the camera hovers over the probed surface, and rising build-up brings it closer.
    // For example, build-up 0.4 gives 1.0 × 0.35 / zoom above the surface radius.
    const float distanceTarget =
        s.shot == 3 ? (1.4f - s.buildUp) * shot.distance / zoom + s.surfaceRadius : shot.distance / zoom;
    s.distance.step(distanceTarget, shot.rate, v);
    // The push-out runs after the spring step so it has the last word on the distance.
    pushOut();
}

void Mandelbulb::chooseShot() {
    MandelbulbState& s = state_;
    int next = s.shot;
    // Priority: a drop in the last 4 s, then build-up, then calm. Otherwise the shot leaves 3 or
    // 4, or expires, and alternates between 1 and 2. Shot 0 itself is not left when calm fades; it
    // stays until its duration runs out and then goes to 1.
    if (s.sinceDrop < 4.0f)
        next = 4;
    else if (s.buildUp > 0.35f)
        next = 3;
    else if (s.calm > 0.6f)
        next = 0;
    else if (s.shot == 3 || s.shot == 4 || s.shotTime > s.shotDuration)
        next = s.shot == 1 ? 2 : 1;
    if (next == s.shot) return;
    s.shot = next;
    s.shotTime = 0;
    // Each new shot lasts 16 to 28 s unless an earlier rule overrides it.
    s.shotDuration = 16 + 12 * s.random.next();
}

void Mandelbulb::probeSurface() {
    MandelbulbState& s = state_;
    const Vec3 direction = toFractal(s.viewDirection);
    const BulbShape bulb = shape();
    float marched = 0;
    for (int i = 0; i < kProbeSteps && marched <= kProbeReach; ++i) {
        // Sphere tracing: each step advances by the distance estimate, which cannot pass through
        // the surface.
        const float d = bulbDistance(direction * (kProbeStart - marched), bulb, kBulbProbeIterations);
        if (d < kProbeHit) {
            // The hit point's distance from the centre, in world units, is used as the hover
            // height of shot 3.
            s.surfaceRadius = (kProbeStart - marched) * kBulbWorldScale;
            return;
        }
        marched += d;
    }
    s.surfaceRadius = kMissRadius;
}

void Mandelbulb::pushOut() {
    MandelbulbState& s = state_;
    const BulbShape bulb = shape();
    s.pushes = 0;
    for (; s.pushes < kMaxPushes; ++s.pushes) {
        const float clearance = bulbDistance(eyeInFractal(), bulb, kBulbProbeIterations) * kBulbWorldScale;
        if (clearance >= kSkinClearance) break;
        // Writes the spring's value directly: the shortfall plus a 0.02 margin. It tries at most
        // kMaxPushes times, and pushes records how many were used.
        s.distance.value += kSkinClearance - clearance + 0.02f;
    }
}

std::array<Vec4, 8> Mandelbulb::uniforms(float highs, int renderHeight) const {
    const MandelbulbState& s = state_;
    // tanHalf converts a screen offset of 1 into a ray slope. Row 1's w is the same over one
    // pixel; the height is clamped to at least 1 to avoid dividing by 0.
    const float tanHalf = std::tan(0.5f * s.fieldOfView.value * kDegrees);
    const Vec3 eye = eyeInFractal();
    const Vec3 forwardWorld = s.viewDirection * -1.0f;
    const Vec3 rightWorld = normalize(cross(forwardWorld, Vec3{0, 1, 0}));
    const Vec3 upWorld = cross(rightWorld, forwardWorld);
    const Vec3 forward = toFractal(forwardWorld), right = toFractal(rightWorld), up = toFractal(upWorld);
    // The key light: above and to the side of the camera.
    const float x = s.viewDirection.x, z = s.viewDirection.z;
    // (−z, 0, x) is horizontal and perpendicular to the view direction; with 0.9 up, the light
    // comes from above and to the side.
    const Vec3 light = toFractal(normalize(Vec3{-z - 0.3f * x, 0.9f, x - 0.3f * z}));
    return {{
        {eye.x, eye.y, eye.z, tanHalf},
        {right.x, right.y, right.z, 2 * tanHalf / float(std::max(renderHeight, 1))},
        {up.x, up.y, up.z, float(kBulbMarchSteps)},
        {forward.x, forward.y, forward.z, float(kBulbShaderIterations)},
        {s.power.value, s.juliaShare.value, s.hue, s.buildUpSlow},
        {s.julia.x, s.julia.y, s.julia.z, 1.0f},
        {light.x, light.y, light.z, 1.0f},
        {s.waveRadius, s.wavePulse, 1.5f * std::max(highs - 0.35f, 0.0f), s.dropFlash},
    }};
}
