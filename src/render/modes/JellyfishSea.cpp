// The jellyfish sea's physics: pulses, swimming, Verlet chains, the sea's flash and light, the camera.
#include "render/modes/JellyfishSea.h"

#include <algorithm>
#include <cmath>

using namespace jellyfish;

namespace {
// Animal k pulses on every kDivisors[k % 6]-th beat. The counter offset by k in frame staggers
// animals that share a divisor.
constexpr int kDivisors[6] = {1, 2, 2, 3, 2, 4};
constexpr float kRimAngle = 1.75f;
constexpr float kContraction = 0.28f;
constexpr V3 kDown{0, -1, 0};
}  // namespace

// Quarter sine from 0 to 1 over the contraction, then exponential relaxation, continuous at 1
// where the two parts meet. For example, p = 0.14 gives sin(π/4) ≈ 0.71, and p = 1.28 gives
// exp(−3.2) ≈ 0.04.
float jellyfishPulse(float p) {
    if (p < 0) return 0;
    if (p < kContraction) return std::sin(p / kContraction * 1.57079633f);
    return std::exp(-3.2f * (p - kContraction));
}

// texels_ holds 8 floats per point, which is kTexelsPerPoint RGBA texels.
JellyfishSea::JellyfishSea()
    : points_(kPoints), previous_(kPoints), rest_(size_t(kAnimals * kChains)), texels_(size_t(kPoints * 8)) {
    // Strands fade towards their tips, (1 − t)^1.6; arms shine twice as bright as tentacles.
    for (int i = 0; i < kTentaclePoints; ++i)
        tentacleFade_[size_t(i)] = 0.55f * std::pow(1 - float(i) / float(kTentaclePoints - 1), 1.6f);
    for (int i = 0; i < kArmPoints; ++i)
        armFade_[size_t(i)] = 1.1f * std::pow(1 - float(i) / float(kArmPoints - 1), 1.6f);
    reset();
}

// Tentacles come first, then arms. For example, animal 1, chain 11, point 2 gives first = 300 + 1
// × 18 = 318, so the index is 372 + 318 + 2 = 692.
int JellyfishSea::pointIndex(int animal, int chain, int i) {
    const int first =
        chain < kTentacles ? chain * kTentaclePoints : kTentacles * kTentaclePoints + (chain - kTentacles) * kArmPoints;
    return animal * kPointsPerAnimal + first + i;
}

void JellyfishSea::reset() {
    for (int k = 0; k < kAnimals; ++k) {
        Jellyfish& j = animals_[size_t(k)];
        j = Jellyfish{};
        // Eight animals 45° apart close the circle of radius 4.5; their heights are random within
        // ±2.5.
        const float a = float(k) * 45 * kDegrees;
        j.size = 0.75f + 0.75f * random_.next();
        j.position = {4.5f * std::cos(a), 5 * (random_.next() - 0.5f), 4.5f * std::sin(a)};
        j.phase = 3 * random_.next();
        j.divisor = kDivisors[k % 6];
        j.timer = 1 + 3 * random_.next();
        j.wander = 100 * random_.next();
        j.random = random_.next();
        j.spinRate = (k % 2 ? -1.0f : 1.0f) * (0.08f + 0.1f * random_.next());
        j.outward = normalizeOr(j.position, V3{0, 1, 0});
        for (int c = 0; c < kChains; ++c) {
            const float rest =
                c < kTentacles ? (3.2f + 2.4f * random_.next()) * j.size / kTentaclePoints : 1.6f * j.size / kArmPoints;
            rest_[size_t(k * kChains + c)] = rest;
            const V3 root = anchor(j, c);
            for (int i = 0; i < chainLength(c); ++i) {
                const size_t at = size_t(pointIndex(k, c, i));
                // Setting previous equal to the current point starts every chain at rest, since
                // Verlet speed is their difference.
                points_[at] = previous_[at] = root + kDown * (rest * float(i));
            }
        }
    }
    flash_ = waveStrength_ = waveRadius_ = 0;
    light_ = 1;
    centroid_ = {};
    // Seeds the camera's smoothed centroid, so the first frame does not swing in from the origin.
    for (const Jellyfish& j : animals_) centroid_ = centroid_ + j.position * (1.0f / kAnimals);
}

void JellyfishSea::placeAnimal(int index, V3 position, V3 velocity, V3 heading) {
    Jellyfish& j = animals_[size_t(index)];
    j.position = position;
    j.velocity = velocity;
    j.heading = normalizeOr(heading, V3{0, 1, 0});
}

Quat JellyfishSea::bellOrientation(int index) const {
    const Jellyfish& j = animals_[size_t(index)];
    // The spin turns the bell about its own axis: a point at angle v moves to v + spin.
    return rotationFromUp(j.heading) * rotationAboutY(-j.spin);
}

V3 JellyfishSea::anchor(const Jellyfish& j, int chain) const {
    // c is the contraction, 0 at rest and 1 at full squeeze. At full squeeze the rim radius
    // shrinks by 32% and its height shifts.
    const float c = jellyfishPulse(j.phase);
    const float s = j.size;
    V3 local;
    if (chain < kTentacles) {
        // Ten tentacles 36° apart round the rim, turned by the spin. The heading rotation below
        // carries no spin of its own.
        const float angle = float(chain) * 36 * kDegrees + j.spin;
        const float r = std::sin(kRimAngle) * (1 - 0.32f * c) * s;
        const float h = (std::cos(kRimAngle) * (0.72f + 0.22f * c) - 0.18f - 0.12f * c) * s;
        local = {r * std::cos(angle), h, r * std::sin(angle)};
    } else {
        // The four arms sit 90° apart on a small circle just below the bell's centre and turn at
        // half the spin.
        const float angle = float(chain - kTentacles) * 90 * kDegrees + 0.5f * j.spin;
        local = {0.12f * s * std::cos(angle), -0.1f * s, 0.12f * s * std::sin(angle)};
    }
    return j.position + rotate(rotationFromUp(j.heading), local);
}

void JellyfishSea::swim(Jellyfish& j, float dt) {
    // Only the rise of the pulse pushes; the relaxation gives a negative difference, clamped to 0.
    // One full contraction rises from 0 to 1, so it adds about 2.6 × size in total along the
    // heading.
    const float thrust = std::max(0.0f, jellyfishPulse(j.phase + dt) - jellyfishPulse(j.phase)) * 2.6f * j.size;
    j.velocity = j.velocity + j.heading * thrust;
    j.velocity.y -= 0.18f * dt;  // sinking

    const float radius = length(j.position);
    j.outward = normalizeOr(j.position, j.outward);
    // Zero inside radius 5.25, then rising to 1 at radius 7.
    const float boundary = std::max(0.0f, radius - 5.25f) / 1.75f;
    // A positive k draws the wander towards the centre during a build-up; the outro makes k
    // negative and spreads the school.
    const float k = 0.9f * buildUp_ - 0.4f * outro_;
    const V3 p = j.position;
    V3 wander{0.6f * std::sin(0.11f * time_ + j.wander) - 0.08f * p.x * k,
              0.3f * std::sin(2 * j.wander + 0.07f * time_) - 0.1f * p.y * k,
              0.6f * std::cos(0.09f * time_ + j.wander) - 0.08f * p.z * k};
    // Caps the wander at length 1, so the upward bias and the boundary term keep their weight.
    if (const float l = length(wander); l > 1) wander = wander * (1 / l);
    const V3 desired = wander + V3{0, 1.2f, 0} - 2 * boundary * j.outward;
    // The heading turns towards the desired direction at a rate of 0.6 per second; the step is
    // capped at 1 so a long step cannot overshoot.
    j.heading = normalizeOr(j.heading + (desired - j.heading) * std::min(1.0f, 0.6f * dt), j.heading);
    if (boundary > 0) j.velocity = j.velocity - j.outward * (1.5f * boundary * dt);
    j.velocity = j.velocity * std::exp(-1.4f * dt);
    j.position = j.position + j.velocity * dt;
    // The cap keeps the float from growing without end; any value this large is far past
    // kMinPulseGap.
    j.phase = std::min(j.phase + dt, 1000.0f);
    j.spin = std::fmod(j.spin + j.spinRate * dt, 6.28318531f);
}

void JellyfishSea::moveChains(int index, float dt) {
    const Jellyfish& j = animals_[size_t(index)];
    const V3 current{0.4f * std::sin(0.2f * time_ + j.wander), 0, 0.4f * std::cos(0.17f * time_ + j.wander)};
    // Verlet damping: the share of last step's motion that carries over.
    const float keep = std::exp(-2.2f * dt);
    const float flashShare = 0.16f + 0.3f * j.glow + 0.4f * flash_;
    for (int c = 0; c < kChains; ++c) {
        const int n = chainLength(c);
        const float rest = restLength(index, c);
        const size_t root = size_t(pointIndex(index, c, 0));
        points_[root] = previous_[root] = anchor(j, c);
        for (int i = 1; i < n; ++i) {
            V3& x = points_[root + size_t(i)];
            // The current is scaled by i / n, so tips drift the most and the points next to the
            // root barely move.
            const V3 moved = x + (x - previous_[root + size_t(i)]) * keep + current * (dt * dt * float(i) / float(n));
            previous_[root + size_t(i)] = x;
            x = moved;
            x.y -= 0.9f * dt * dt;
        }
        // From the root outwards each point goes back to its rest length; the previous position
        // follows most of the correction, so it does not turn into speed.
        for (int i = 1; i < n; ++i) {
            // A single pass from the root outwards: each parent is already corrected when its
            // child is placed.
            const V3 parent = points_[root + size_t(i - 1)];
            V3& x = points_[root + size_t(i)];
            V3& prev = previous_[root + size_t(i)];
            // A non-finite point restarts hanging straight below its parent, with no speed.
            if (!isFinite(x) || !isFinite(prev)) x = prev = parent + kDown * rest;
            const V3 target = parent + normalizeOr(x - parent, kDown) * rest;
            const V3 correction = target - x;
            x = target;
            prev = prev + correction * 0.9f;
        }
        const float* fade = c < kTentacles ? tentacleFade_.data() : armFade_.data();
        for (int i = 0; i < n; ++i) {
            const float t = float(i) / float(n - 1);
            const V3 x = points_[root + size_t(i)];
            float* texel = &texels_[(root + size_t(i)) * 8];
            const float sparkOffset = 9 * (t - j.spark);
            texel[0] = x.x, texel[1] = x.y, texel[2] = x.z;
            // A Gaussian bump centred on the spark's position along the strand, about 1/9 of the
            // strand wide. It is cut to 0 beyond five widths, where exp(−25) is negligible.
            texel[3] = std::fabs(sparkOffset) < 5 ? 0.55f * std::exp(-sparkOffset * sparkOffset) : 0.0f;
            texel[4] = fade[i] * flashShare;
            texel[5] = float(index);
            texel[6] = texel[7] = 0;
        }
    }
}

void JellyfishSea::frame(const SceneFrame& input) {
    const AnalysisFrame& a = *input.analysis;
    const SectionValues& s = a.section;
    const float dt = sceneStep(input.dt);
    // Capping the physics step at 1/30 s keeps the Verlet chains and the swimming stable on slow
    // frames. The followers below still use the full dt.
    const float h = std::min(dt, 1.0f / 30);  // the physics step

    buildUp_ += (s.buildUp - buildUp_) * std::min(1.0f, 1.2f * dt);
    outro_ += (s.outro - outro_) * std::min(1.0f, dt);
    time_ += h;

    const bool beat = beatHeard(a);
    if (beat) ++beatCounter_;
    const bool drop = impactThisFrame(a);
    if (drop) {
        flash_ = 1;
        waveStrength_ = 1;
        waveRadius_ = 0;
    }
    const bool beatsTracked = a.bpm > 0 && !a.silent;

    pulsedMask_ = 0;
    for (int k = 0; k < kAnimals; ++k) {
        Jellyfish& j = animals_[size_t(k)];
        j.timer -= h;
        // Above 0.5 build-up every animal pulses on every beat.
        const int divisor = buildUp_ > 0.5f ? 1 : j.divisor;
        const bool onBeat = beat && (beatCounter_ + k) % divisor == 0;
        // The timer drives pulses only when no tempo is tracked, because the bpm is 0 or the input
        // is silent.
        const bool wants = drop || onBeat || (!beatsTracked && j.timer <= 0);
        // kMinPulseGap stops an animal from pulsing again during its own contraction, even on a
        // drop.
        if (wants && j.phase >= kMinPulseGap) {
            j.phase = 0;
            j.timer = 2.5f + 2.5f * random_.next();
            // One bit per animal; eight animals fit in the 32-bit mask.
            pulsedMask_ |= 1u << k;
        }
        swim(j, h);
        if (!isFinite(j.position) || !isFinite(j.velocity)) {
            j.position = j.outward * 4.5f;
            j.velocity = {};
        }
        // Relaunches a spent spark on strong high onsets, half the time. It grows at 0.9 per
        // second, so a relaunched spark crosses the strand in about 1.1 s; the cap at 10 only
        // bounds the float.
        if (s.highOnsets > 0.45f && j.spark > 1.2f && random_.next() < 0.5f) j.spark = 0;
        j.spark = std::min(j.spark + 0.9f * h, 10.0f);
        j.glow += (0.6f * flash_ + 0.8f * a.bass - j.glow) * std::min(1.0f, 4 * dt);
        moveChains(k, h);
    }

    flash_ *= std::exp(-1.6f * dt);
    // The wave expands at 9 units per second until its strength falls below 0.001.
    if (waveStrength_ > 0.001f) {
        waveRadius_ += 9 * dt;
        waveStrength_ *= std::exp(-0.5f * dt);
    }
    // Full build-up dims the light towards 0.45; a flash lifts it.
    light_ += (1 - 0.55f * buildUp_ + 0.3f * flash_ - light_) * std::min(1.0f, 1.5f * dt);

    // The camera follows the school from a slow orbit.
    V3 centroid;
    for (const Jellyfish& j : animals_) centroid = centroid + j.position * (1.0f / kAnimals);
    centroid_ = centroid_ + (centroid - centroid_) * std::min(1.0f, 0.5f * dt);
    // Scales the centroid down per axis, so the camera target moves less than the school.
    const V3 target = mulEach(V3{0.5f, 0.8f, 0.5f}, centroid_);
    orbit_ = std::fmod(orbit_ + 0.025f * dt, 6.28318531f);
    const float yaw = orbit_ + input.view.yaw;
    const float pitch = std::clamp(input.view.pitch + 0.05f, -1.2f, 1.2f);
    // zoom is clamped to at least 0.2, so the distance is at most 85.
    const float distance = 17 / std::max(input.view.zoom, 0.2f);
    eye_ = target + distance * V3{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)} +
           V3{0, 0.8f, 0};
    basis_ = cameraBasis(eye_, target, V3{0, 1, 0});
    // 2 × 25° gives a 50° vertical field of view.
    viewProjection_ = multiply(perspective(2 * kHalfFieldOfView * kDegrees, input.aspect, 0.1f, 200),
                               lookAt(eye_, target, V3{0, 1, 0}));
}
