// Grid sizes, the step, and the forcing of Fluid, Kymatik and Tintentropfen.
#include "render/modes/FluidForcing.h"

#include <algorithm>
#include <cmath>

namespace {

// A full turn in radians, used to space emitters and splats evenly around a circle.
constexpr float kTau = 6.28318531f;
// Caps each reserve call at half the 65536-slot spark ring, so the treble and kick spawns of one
// frame together fit in the ring.
constexpr int kMaxSparksPerSpawn = 32768;

// Per-channel linear blend where f = 0 gives a and f = 1 gives b; f is not clamped here, so
// callers clamp it first.
Color3 mixColor(const Color3& a, const Color3& b, float f) {
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Appends splats; a full list drops the rest (the schedules stay well below it).
struct SplatList {
    // Splats are written straight into this plan's array and splatCount.
    FluidFramePlan& plan;
    void add(FluidField field, float x, float y, float v0, float v1, float v2, float radius) {
        // At 48 splats, further adds are dropped, so the index below stays inside the array.
        if (plan.splatCount >= kMaxFluidSplats) return;
        FluidSplat& s = plan.splats[size_t(plan.splatCount++)];
        s.field = field;
        s.x = x;
        s.y = y;
        s.value[0] = v0;
        s.value[1] = v1;
        s.value[2] = v2;
        s.radius = radius;
    }
    void velocity(float x, float y, float vx, float vy, float radius) {
        add(FluidField::Velocity, x, y, vx, vy, 0, radius);
    }
    void dye(float x, float y, const Color3& c, float scale, float radius) {
        add(FluidField::Dye, x, y, c.r * scale, c.g * scale, c.b * scale, radius);
    }
    // Heat is a Dye splat that writes only the first channel and leaves the other two at zero.
    void heat(float x, float y, float amount, float radius) { add(FluidField::Dye, x, y, amount, 0, 0, radius); }
};

// ---- Fluid: four emitters on the bands, bursts on the beats ----

void forceFluid(FluidForcingState& state, const FluidForcingInput& in, float dt, SplatList& out) {
    const FluidMusic& m = in.music;
    const float t = state.time;
    // Emitter k is driven by energies[k]: 0 bass, 1 mids, 2 highs, 3 the overall level.
    const float energies[4] = {m.bass, m.mids, m.highs, m.level};
    for (int k = 0; k < 4; ++k) {
        const float e = energies[k];
        // Each emitter turns at its own rate (0.23, 0.30, 0.37, 0.44 rad/s) and starts a quarter
        // turn after the one before it.
        const float b = (0.23f + 0.07f * float(k)) * t + 1.57f * float(k);
        // The slow wobble keeps rho within 0.2..1.0, which pulls the emitter's path in and out.
        const float rho = 0.6f + 0.4f * std::sin(0.11f * t + float(k));
        const float x = 0.5f + 0.32f * rho * std::cos(b), y = 0.5f + 0.3f * std::sin(1.3f * b);
        // e = 0 gives a force of 30 and e = 1 gives 222.
        const float force = 120 * (0.25f + 1.6f * e);
        // The push follows the derivative of the path (−sin b, 1.3 cos 1.3b), so it points along
        // the emitter's direction of travel.
        out.velocity(x, y, -std::sin(b) * force, 1.3f * std::cos(1.3f * b) * force, 0.0012f);
        // Emitter k takes palette position k/3. The dye grows with e² and scales with dt, so the
        // amount per second does not depend on frame rate. For example, e = 0.5 at dt = 1/60 gives
        // (0.3 + 0.375) × 8 / 60 = 0.09.
        out.dye(x, y, fluidPaletteAt(in.palette, float(k) / 3), (0.3f + 1.5f * e * e) * 8 * dt, 0.0009f + 0.002f * e);
    }
    if (!m.beat) return;
    const float cx = 0.25f + 0.5f * state.random.next();
    const float cy = 0.25f + 0.5f * state.random.next();
    // bass 0 gives 104 and bass 1 gives 364.
    const float push = (0.4f + m.bass) * 260;
    // Six splats 60° apart on a ring of radius 0.02 each push outward along their own spoke.
    for (int k = 0; k < 6; ++k) {
        const float a = float(k) * kTau / 6;
        out.velocity(cx + 0.02f * std::cos(a), cy + 0.02f * std::sin(a), std::cos(a) * push, std::sin(a) * push,
                     0.0006f);
    }
    const float u = state.random.next();
    // The burst dye is a fixed 0.8, not scaled by dt, because it is a one-off.
    out.dye(cx, cy, fluidPaletteAt(in.palette, 0.5f + 0.5f * u), 0.8f, 0.002f);
}

// ---- Kymatik: turning emitters, beat rings, shear flicks ----

void forceCymatics(FluidForcingState& state, const FluidForcingInput& in, float dt, SplatList& out) {
    const FluidMusic& m = in.music;
    // The floor avoids dividing by zero below. Dividing the x offsets by aspect keeps the circles
    // round on a wide grid.
    const float aspect = std::max(in.aspect, 1e-3f);
    for (int k = 0; k < 3; ++k) {
        const float a = float(k) * kTau / 3 + 0.5f * state.time;
        const float x = 0.5f + 0.1f * std::cos(a) / aspect, y = 0.5f + 0.1f * std::sin(a);
        // Ranges from 13.5 at silence to 58.5 at level 1.
        const float push = (m.level + 0.3f) * 45;
        // The push is tangential to the circle, so the three emitters stir a vortex around the
        // centre.
        out.velocity(x, y, -std::sin(a) * push, std::cos(a) * push, 0.0012f);
        out.heat(x, y, (1.2f * m.bass * m.bass + 0.25f) * dt, 0.0008f);
    }
    if (m.beat) {
        // A random start angle keeps successive bursts from repeating the same spokes.
        const float start = kTau * state.random.next();
        const float push = (m.bass + 0.35f) * 520;
        for (int k = 0; k < 14; ++k) {
            const float a = start + float(k) * kTau / 14;
            const float x = 0.5f + 0.035f * std::cos(a) / aspect, y = 0.5f + 0.035f * std::sin(a);
            out.velocity(x, y, std::cos(a) * push, std::sin(a) * push, 0.0004f);
            out.heat(x, y, 0.5f * m.bass + 0.3f, 0.0003f);
        }
        out.heat(0.5f, 0.5f, 0.45f * m.bass + 0.25f, 0.0012f);
        // Overwrites the oldest of the 4 slots. Strength is 0.4 + 0.8·bass capped at 1, so bass
        // 0.5 gives 0.8 and bass 0.75 or more gives 1.
        state.rings[size_t(state.nextRing)] = {0, std::min(1.0f, 0.4f + 0.8f * m.bass)};
        state.nextRing = (state.nextRing + 1) % kCymaticsRings;
    }
    // Every slot, used or not, grows by 0.55 per second and fades by exp(−dt/0.7); after 0.7 s a
    // ring keeps 1/e ≈ 0.37 of its strength.
    for (CymaticsRing& ring : state.rings) {
        ring.radius += 0.55f * dt;
        ring.strength *= std::exp(-dt / 0.7f);
    }
    state.shearTimer += dt;
    // The interval shrinks from 0.16 s at mids 0.2 to 0.08 s at mids 1.
    if (m.mids > 0.2f && state.shearTimer > 0.18f - 0.1f * m.mids) {
        state.shearTimer = 0;
        const float a = kTau * state.random.next();
        const float distance = 0.08f + 0.25f * state.random.next();
        const float x = 0.5f + distance * std::cos(a) / aspect, y = 0.5f + distance * std::sin(a);
        const float push = 260 * m.mids;
        // Opposite horizontal pushes 0.012 apart vertically form a thin shear layer.
        out.velocity(x, y + 0.006f, push, 0, 0.0005f);
        out.velocity(x, y - 0.006f, -push, 0, 0.0005f);
        out.heat(x, y, 0.15f + 0.5f * m.mids, 0.0006f);
    }
}

// Treble sparks every frame (fractions carried over), kick sparks on a beat.
void spawnSparks(FluidForcingState& state, const FluidMusic& m, float dt, FluidFramePlan& plan) {
    // Hands out consecutive slots starting at sparkRing, wrapping at capacity, with the count
    // clamped to 0..32768; strength stays 0.
    const auto reserve = [&state](int count) {
        SparkSpawn spawn;
        spawn.first = state.sparkRing;
        spawn.count = std::clamp(count, 0, kMaxSparksPerSpawn);
        state.sparkRing = (state.sparkRing + spawn.count) % kFluidSparkCapacity;
        return spawn;
    };
    // The tenth of a second this frame belongs to remembers the total before its sparks.
    const int64_t tenth = int64_t(std::floor(state.time * 10));
    // For example, time 12.34 gives tenth 123, which uses slot 123 % 24 = 3.
    std::array<int64_t, 2>& bucket = state.startedByTenth[size_t(tenth % int64_t(state.startedByTenth.size()))];
    // Only the first frame of a tenth writes the bucket; later frames in the same tenth find
    // bucket[0] == tenth and leave it alone.
    if (bucket[0] != tenth) bucket = {tenth, state.sparksStarted};
    // The rate runs from 40/s up to 9040/s at highs 1. At 60 fps with highs 0.5, (40 + 2250)/60 =
    // 38.17 gives 38 sparks now and 0.17 carried.
    state.sparkCarry += (40 + 9000 * m.highs * m.highs) * dt;
    const float whole = std::floor(state.sparkCarry);
    state.sparkCarry -= whole;
    plan.trebleSparks = reserve(int(std::min(whole, float(kMaxSparksPerSpawn))));
    if (m.beat) {
        // 900 sparks at bass 0 and 2700 at bass 1.
        plan.kickSparks = reserve(int(std::min(900 + 1800 * m.bass, float(kMaxSparksPerSpawn))));
        plan.kickSparks.strength = 0.35f + 0.5f * m.bass;
    }
    // The plan is fresh each frame, so the kick count is 0 on frames without a beat.
    state.sparksStarted += plan.trebleSparks.count + plan.kickSparks.count;
    // Everything started from a tenth before the oldest a living spark can come from.
    const int64_t oldest = int64_t(std::floor((state.time - kSparkMaxLife) * 10)) - 1;
    const std::array<int64_t, 2>& then = state.startedByTenth[size_t(std::max<int64_t>(oldest, 0) % 24)];
    // If the bucket still holds that tenth, sparks started before it are dead. Otherwise (oldest
    // negative, or the bucket unwritten or reused) every spark since the restart counts.
    const int64_t since = oldest >= 0 && then[0] == oldest ? then[1] : 0;
    const int live = int(std::min<int64_t>(kFluidSparkCapacity, state.sparksStarted - since));
    // The live range ends just before sparkRing, and adding capacity keeps the index non-negative:
    // sparkRing 100 with 300 live gives first = 65336.
    plan.liveSparks.first = (state.sparkRing - live + kFluidSparkCapacity) % kFluidSparkCapacity;
    plan.liveSparks.count = live;
}

// ---- Tintentropfen: a slow current, drops on the beats, treble flicks, a bass swirl ----

void forceInk(FluidForcingState& state, const FluidForcingInput& in, float dt, SplatList& out) {
    const FluidMusic& m = in.music;
    const float t = state.time;
    // One broad splat wanders along x and pushes horizontally by up to ±6.
    out.velocity(0.5f + 0.3f * std::sin(0.07f * t), 0.5f, 6 * std::cos(0.2f * t), 0, 0.02f);
    if (m.beat) {
        const float x = 0.2f + 0.6f * state.random.next();
        const float y = 0.72f + 0.12f * state.random.next();
        // vy ranges from −189 at bass 0 to −609 at bass 1, pushing the drop toward smaller y.
        const float vx = 40 * (state.random.next() - 0.5f), vy = -420 * (m.bass + 0.45f);
        const Color3 colour = fluidPaletteAt(in.palette, state.random.next());
        const float strength = 0.9f + 1.2f * m.bass;
        out.velocity(x, y, vx, vy, 0.0009f);
        out.dye(x, y, colour, strength, 0.0011f + 0.0012f * m.bass);
        // A trail splat within ±0.025 in x and 0.02 further along +y carries 60% of the drop's
        // push and dye.
        const float trailX = x + 0.025f * (2 * state.random.next() - 1);
        out.velocity(trailX, y + 0.02f, 0.6f * vx, 0.6f * vy, 0.0005f);
        out.dye(trailX, y + 0.02f, colour, 0.6f * strength, 0.0005f);
    }
    state.flickTimer += dt;
    if (m.highs > 0.25f && state.flickTimer >= 0.12f) {
        state.flickTimer = 0;
        const float x = 0.1f + 0.8f * state.random.next();
        const float y = 0.2f + 0.6f * state.random.next();
        // Left or right, by whether the draw falls below 0.5.
        const float side = state.random.next() < 0.5f ? -1.0f : 1.0f;
        out.velocity(x, y, side * 90 * m.highs, 15, 0.0003f);
        out.dye(x, y, fluidPaletteAt(in.palette, 0.7f + 0.3f * state.random.next()), 6 * dt * m.highs, 0.0004f);
    }
    // Above bass 0.3, a swirl centre circles the grid and pushes tangentially to its own path.
    if (m.bass > 0.3f)
        out.velocity(0.5f + 0.25f * std::cos(0.4f * t), 0.4f + 0.15f * std::sin(0.52f * t),
                     -60 * m.bass * std::sin(0.4f * t), 30 * m.bass * std::cos(0.4f * t), 0.004f);
}

}  // namespace

FluidGridSizes fluidGridSizes(float aspect, int sceneHeight) {
    // A NaN, infinite or non-positive aspect falls back to 1, so lround never sees a bad value.
    if (!std::isfinite(aspect) || aspect <= 0) aspect = 1;
    FluidGridSizes sizes;
    // For example, aspect 16/9 gives 192 × 1.778 = 341.3, rounded to 341.
    sizes.velocityWidth = std::max(16, int(std::lround(float(kFluidVelocityRows) * aspect)));
    sizes.dyeHeight = std::clamp(sceneHeight, 64, 720);
    // A 1080-row scene at 16/9 gives a dye grid of 720 rows by 1280 columns.
    sizes.dyeWidth = std::max(16, int(std::lround(float(sizes.dyeHeight) * aspect)));
    return sizes;
}

float fluidStep(float dt) {
    // std::clamp would pass NaN through, so a non-finite dt becomes a zero step instead.
    if (!std::isfinite(dt)) return 0;
    return std::clamp(dt, 0.0f, kFluidMaxStep);
}

Color3 fluidPaletteAt(const PaletteColors& palette, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // t = 0.75 blends palette[1] and palette[2] at 0.5; t = 0.25 blends palette[0] and palette[1]
    // at 0.5.
    return t < 0.5f ? mixColor(palette[0], palette[1], 2 * t) : mixColor(palette[1], palette[2], 2 * t - 1);
}

FluidFramePlan planFluidFrame(FluidForcingState& state, const FluidForcingInput& input) {
    FluidFramePlan plan;
    const float dt = fluidStep(input.dt);
    plan.dt = dt;
    // Time advances before the restart check, so a restart keeps both time and the random sequence
    // running.
    state.time += dt;
    if (input.restart) {
        state.rings = {};
        state.nextRing = 0;
        state.shearTimer = state.flickTimer = state.sparkCarry = 0;
        state.sparkRing = 0;
        state.sparksStarted = 0;
        // Tenth −1 marks every bucket unused, since the oldest tenth looked up is never negative.
        state.startedByTenth.fill({-1, 0});
    }
    const bool cymatics = input.mode == kFluidModeCymatics;
    const float level = input.music.level;
    // Cymatics ranges from 12 to 82 with the mids; the other modes range from 20 to 40.
    plan.vorticity = cymatics ? 12 + 70 * input.music.mids : 20 + 20 * input.music.mids;
    plan.velocityDissipation = cymatics ? 0.8f : 0.25f;
    // Louder music keeps dye longer. Fluid runs 0.42 at silence to 0.12 at level 1, and ink runs
    // 0.13 to 0.05.
    plan.dyeDissipation = cymatics                      ? 0.35f + 0.3f * (1 - level)
                          : input.mode == kFluidModeInk ? 0.05f + 0.08f * (1 - level)
                                                        : 0.12f + 0.3f * (1 - level);
    SplatList out{plan};
    if (cymatics) {
        forceCymatics(state, input, dt, out);
        // The sparks start dark after a restart.
        if (!input.restart)
            spawnSparks(state, input.music, dt, plan);
        else
            plan.liveSparks = {0, kFluidSparkCapacity, 0};
    } else if (input.mode == kFluidModeInk) {
        forceInk(state, input, dt, out);
    } else {
        forceFluid(state, input, dt, out);
    }
    // Copied after the forcing, so the rings include this frame's growth and any new ring.
    plan.rings = state.rings;
    return plan;
}
