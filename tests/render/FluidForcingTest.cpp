// The fluid modes' pure logic: grid sizes from the aspect, the clamped step, the palette ramp and
// the forcing schedules (which splats a frame makes, the cymatics rings and the spark ring).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/modes/FluidForcing.h"

namespace {

// Pure red, green and blue as the three palette stops, so each ramp result can be checked one
// channel at a time.
constexpr PaletteColors kPalette = {Color3{1, 0, 0}, Color3{0, 1, 0}, Color3{0, 0, 1}};

FluidForcingInput inputFor(int mode, float dt, FluidMusic music = {}) {
    FluidForcingInput in;
    in.mode = mode;
    in.dt = dt;
    // Every plan in this file uses the same aspect of 341:192.
    in.aspect = 341.0f / 192;
    in.music = music;
    in.palette = kPalette;
    return in;
}

TEST(FluidForcing, StepIsClampedToAThirtiethOfASecond) {
    struct Case {
        float dt, expected;
    };
    // Zero, negative, NaN and infinite steps all give 0. Positive steps are capped at 1/30: 0.2
    // becomes 1/30, while 0.01 is kept.
    for (const Case& c : {Case{0.2f, 1.0f / 30}, Case{1.0f / 30, 1.0f / 30}, Case{0.01f, 0.01f}, Case{0, 0},
                          Case{-0.5f, 0}, Case{NAN, 0}, Case{INFINITY, 0}})
        EXPECT_FLOAT_EQ(fluidStep(c.dt), c.expected) << c.dt;
    // A frame of 0.2 s advances the simulation time by only 1/30 s, and the plan carries that step.
    FluidForcingState state;
    const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeFluid, 0.2f));
    EXPECT_FLOAT_EQ(plan.dt, 1.0f / 30);
    // The simulation time advances by the clamped step, not by the frame's 0.2 s.
    EXPECT_FLOAT_EQ(state.time, 1.0f / 30);
}

TEST(FluidForcing, GridSizesFollowTheAspectAndTheScenesRows) {
    struct Case {
        float aspect;
        int sceneHeight;
        FluidGridSizes expected;
    };
    // Velocity rows stay at 192, with columns aspect × 192 rounded: 683/384 × 192 = 341.5 gives
    // 342. Dye rows follow the scene height, except that 1440 gives 720 and 40 is raised to 64.
    // Dye columns are aspect × dye rows: 683/384 × 276 = 490.9 gives 491. Both grids keep at least
    // 16 columns.
    const Case cases[] = {
        {21.0f / 9, 1440, {448, 192, 1680, 720}},  // 21:9 at 1440 rows
        {21.0f / 9, 180, {448, 192, 420, 180}},     {683.0f / 384, 384, {342, 192, 683, 384}},
        {683.0f / 384, 276, {342, 192, 491, 276}},                                   // 72 %: the velocity grid stays
        {1366.0f / 768, 553, {342, 192, 984, 553}}, {1.0f, 40, {192, 192, 64, 64}},  // at least 64 dye rows
        {0.01f, 300, {16, 192, 16, 300}},                                            // at least 16 columns
        {NAN, 300, {192, 192, 300, 300}},                                            // a broken aspect counts as square
    };
    for (const Case& c : cases) {
        const FluidGridSizes s = fluidGridSizes(c.aspect, c.sceneHeight);
        EXPECT_EQ(s, c.expected) << c.aspect << " " << c.sceneHeight << ": " << s.velocityWidth << "x"
                                 << s.velocityHeight << ", " << s.dyeWidth << "x" << s.dyeHeight;
    }
}

TEST(FluidForcing, PaletteRampRunsFromAOverBToC) {
    struct Case {
        float t;
        Color3 expected;
    };
    // Values below 0 clamp to A and values above 1 clamp to C. 0.25 lies halfway from A to B,
    // giving (0.5, 0.5, 0), and 0.75 lies halfway from B to C.
    for (const Case& c : {Case{-1, {1, 0, 0}}, Case{0, {1, 0, 0}}, Case{0.25f, {0.5f, 0.5f, 0}}, Case{0.5f, {0, 1, 0}},
                          Case{0.75f, {0, 0.5f, 0.5f}}, Case{1, {0, 0, 1}}, Case{3, {0, 0, 1}}}) {
        const Color3 got = fluidPaletteAt(kPalette, c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-6f) << c.t;
        EXPECT_NEAR(got.g, c.expected.g, 1e-6f) << c.t;
        EXPECT_NEAR(got.b, c.expected.b, 1e-6f) << c.t;
    }
}

// ---- Tintentropfen ----

bool isCurrent(const FluidSplat& s) {
    // Splats are told apart only by field and radius. The steady current is the velocity splat
    // with radius 0.02.
    return s.field == FluidField::Velocity && s.radius == 0.02f;
}
bool isFlick(const FluidSplat& s) {
    // Treble flicks use radius 0.0003 or 0.0004.
    return s.radius == 0.0003f || s.radius == 0.0004f;
}

TEST(FluidForcing, InkWithoutBeatsAndQuietBassShowsOnlyTheCurrentAndTrebleFlicks) {
    FluidForcingState state;
    int flickFrames = 0, currents = 0;
    float lastFlick = -1;
    for (int f = 0; f < 1200; ++f) {
        FluidMusic m;
        m.level = float(f % 13) / 12;
        m.mids = float(f % 7) / 6;
        // Highs alternate between 0.6 and 0.2 every 200 frames.
        m.highs = f % 400 < 200 ? 0.6f : 0.2f;  // flicks only in the first half of each stretch
        m.bass = 0.3f * float(f % 5) / 4;       // up to 0.3 (no swirl)
        // The step is 0 every 50th frame and 0.2 every 97th frame (clamped to 1/30); all other
        // frames use 1/60. The steady patterns must hold for any step.
        const float dt = f % 50 == 0 ? 0.0f : f % 97 == 0 ? 0.2f : 1.0f / 60;
        const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeInk, dt, m));
        bool flicked = false;
        for (int i = 0; i < plan.splatCount; ++i) {
            const FluidSplat& s = plan.splats[size_t(i)];
            ASSERT_TRUE(isCurrent(s) || isFlick(s)) << "frame " << f << " radius " << s.radius;
            if (isCurrent(s)) {
                ++currents;
                // The current's x sways slowly with simulation time. Its force is purely
                // horizontal: 6 cos(0.2 t) across, and 0 vertically.
                EXPECT_NEAR(s.x, 0.5f + 0.3f * std::sin(0.07f * state.time), 1e-5f);
                EXPECT_NEAR(s.value[0], 6 * std::cos(0.2f * state.time), 1e-4f);
                EXPECT_EQ(s.value[1], 0.0f);
            }
            if (isFlick(s)) {
                flicked = true;
                // Flicks appear only when highs are above 0.25, and only in the middle band of
                // heights, from 0.2 to 0.8.
                EXPECT_GT(m.highs, 0.25f) << f;
                EXPECT_GE(s.y, 0.2f);
                EXPECT_LE(s.y, 0.8f);
            }
        }
        if (flicked) {
            ++flickFrames;
            if (lastFlick >= 0) {
                // Frames with flicks are at least 0.12 s of simulation time apart.
                EXPECT_GE(state.time - lastFlick, 0.12f - 1e-4f) << f;
            }
            lastFlick = state.time;
        }
    }
    // Exactly one current is emitted per frame, including frames with a zero step.
    EXPECT_EQ(currents, 1200);
    // Half of 20 s of steps with treble, a flick every 0.12 s (a frame late at most).
    EXPECT_GT(flickFrames, 60);
    EXPECT_LT(flickFrames, 90);
}

TEST(FluidForcing, InkDropFallsOnABeatAndBassSwirlsAbove0_3) {
    FluidForcingState state;
    FluidMusic m;
    m.beat = true;
    m.bass = 0.5f;
    const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeInk, 1.0f / 60, m));
    std::vector<FluidSplat> drops, swirls;
    for (int i = 0; i < plan.splatCount; ++i) {
        const FluidSplat& s = plan.splats[size_t(i)];
        // Drop splats are picked out by radius: 0.0009, 0.0011 + 0.0012 × bass (0.0017 at bass
        // 0.5), and 0.0005. The 0.004 swirl appears because bass 0.5 is above 0.3.
        if (s.radius == 0.0009f || s.radius == 0.0011f + 0.0012f * 0.5f || s.radius == 0.0005f) drops.push_back(s);
        if (s.radius == 0.004f) swirls.push_back(s);
    }
    ASSERT_EQ(drops.size(), 4u);  // the drop and its trail, velocity and dye each
    // The drop pushes downward with −420 × 0.95 ≈ −399.
    EXPECT_NEAR(drops[0].value[1], -420 * 0.95f, 1e-3f);
    EXPECT_GE(drops[0].x, 0.2f);
    EXPECT_LE(drops[0].x, 0.8f);
    EXPECT_GE(drops[0].y, 0.72f);
    EXPECT_LE(drops[0].y, 0.84f);
    EXPECT_NEAR(drops[2].y, drops[0].y + 0.02f, 1e-6f);  // the trailing splat above it
    EXPECT_LE(std::abs(drops[2].x - drops[0].x), 0.025f + 1e-6f);
    // The trailing splat carries 0.6 of the drop's velocity and 0.6 of its dye.
    EXPECT_NEAR(drops[2].value[1], 0.6f * drops[0].value[1], 1e-3f);
    EXPECT_NEAR(drops[3].value[0], 0.6f * drops[1].value[0], 1e-5f);
    EXPECT_EQ(swirls.size(), 1u);
}

// ---- Fluid ----

TEST(FluidForcing, FluidEmittersEveryFrameAndABurstOnABeat) {
    FluidForcingState state;
    FluidMusic m;
    m.bass = 0.5f;
    FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeFluid, 1.0f / 60, m));
    EXPECT_EQ(plan.splatCount, 8);  // four emitters, velocity and dye
    m.beat = true;
    // The state is copied before the beat frame so that the burst can be replayed from the same
    // state.
    FluidForcingState copy = state;
    plan = planFluidFrame(state, inputFor(kFluidModeFluid, 1.0f / 60, m));
    // 15 splats: the 8 emitter splats, 6 outward pushes, and the central dye splat last at index
    // 14.
    ASSERT_EQ(plan.splatCount, 15);
    const FluidSplat& centre = plan.splats[14];
    EXPECT_EQ(centre.field, FluidField::Dye);
    EXPECT_GE(centre.x, 0.25f);
    EXPECT_LE(centre.x, 0.75f);
    EXPECT_GE(centre.y, 0.25f);
    EXPECT_LE(centre.y, 0.75f);
    for (int k = 0; k < 6; ++k) {
        const FluidSplat& push = plan.splats[size_t(8 + k)];
        // The pushes sit at 60° steps, 0.02 out from the centre, each with force 0.9 × 260 = 234
        // pointing outward.
        const float a = float(k) * 6.28318531f / 6;
        EXPECT_NEAR(push.x, centre.x + 0.02f * std::cos(a), 1e-5f);
        EXPECT_NEAR(push.value[0], std::cos(a) * 0.9f * 260, 1e-2f);  // outward
        EXPECT_NEAR(push.value[1], std::sin(a) * 0.9f * 260, 1e-2f);
    }
    // The same state gives the same burst.
    const FluidFramePlan again = planFluidFrame(copy, inputFor(kFluidModeFluid, 1.0f / 60, m));
    // The burst position depends only on the state, so identical states give identical centres.
    EXPECT_EQ(again.splats[14].x, centre.x);
    EXPECT_EQ(again.splats[14].y, centre.y);
}

// ---- Kymatik ----

TEST(FluidForcing, CymaticsRingsStartOnBeatsInRotationAndGrowAndFade) {
    FluidForcingState state;
    FluidMusic m;
    m.bass = 0.5f;
    const float dt = 1.0f / 60;
    for (int beat = 0; beat < 5; ++beat) {
        m.beat = true;
        m.bass = 0.1f * float(beat + 1);
        FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeCymatics, dt, m));
        // Four ring slots are used in turn, so the fifth beat reuses slot 0.
        const size_t ring = size_t(beat % 4);
        // A ring starts at 0.55 × dt in its first frame and grows 0.55 per second. After 10 more
        // frames, its radius is 11 × 0.55 / 60.
        EXPECT_NEAR(plan.rings[ring].radius, 0.55f * dt, 1e-6f);
        // The start strength is min(1, 0.4 + 0.8 × bass), decayed by exp(−dt / 0.7) each frame. At
        // bass 0.1 this is 0.48 × exp(−1/42).
        EXPECT_NEAR(plan.rings[ring].strength, std::min(1.0f, 0.4f + 0.8f * m.bass) * std::exp(-dt / 0.7f), 1e-5f);
        // 3 emitters × 2, 14 pushes and heats on the ring, the central heat.
        EXPECT_GE(plan.splatCount, 6 + 28 + 1);
        m.beat = false;
        for (int f = 0; f < 10; ++f) plan = planFluidFrame(state, inputFor(kFluidModeCymatics, dt, m));
        EXPECT_NEAR(plan.rings[ring].radius, 11 * 0.55f * dt, 1e-5f);
    }
    // After five beats, the next slot is 5 mod 4 = 1.
    EXPECT_EQ(state.nextRing, 1);
    // A restart clears the rings.
    const FluidFramePlan restarted = [&] {
        FluidForcingInput in = inputFor(kFluidModeCymatics, dt, m);
        in.restart = true;
        return planFluidFrame(state, in);
    }();
    // After a restart, every ring has zero strength. Its radius has already grown by one frame.
    for (const CymaticsRing& ring : restarted.rings) EXPECT_NEAR(ring.radius, 0.55f * dt, 1e-6f);
    for (const CymaticsRing& ring : restarted.rings) EXPECT_EQ(ring.strength, 0.0f);
}

TEST(FluidForcing, CymaticsShearFlicksFollowTheirTimer) {
    FluidForcingState state;
    FluidMusic m;
    m.mids = 0.5f;  // every 0.13 s
    int flicks = 0;
    for (int f = 0; f < 600; ++f) {
        const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeCymatics, 1.0f / 60, m));
        int pushes = 0;
        for (int i = 0; i < plan.splatCount; ++i) pushes += plan.splats[size_t(i)].radius == 0.0005f;
        // Shear flicks come in pairs of 0.0005 splats.
        EXPECT_TRUE(pushes == 0 || pushes == 2);
        flicks += pushes / 2;
    }
    // Ten seconds at one flick per 0.13 s plus half a frame of average lag gives about 74 flicks,
    // with a tolerance of 5.
    EXPECT_NEAR(flicks, 10.0 / (0.13 + 1.0 / 120), 5);
    m.mids = 0.2f;  // not above 0.2: none
    for (int f = 0; f < 120; ++f) {
        const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeCymatics, 1.0f / 60, m));
        for (int i = 0; i < plan.splatCount; ++i) EXPECT_NE(plan.splats[size_t(i)].radius, 0.0005f);
    }
}

TEST(FluidForcing, SparksCarryFractionsAndWalkTheRing) {
    FluidForcingState state;
    FluidMusic m;  // no treble: 40 sparks a second
    int spawned = 0;
    int expectedFirst = 0;
    for (int f = 0; f < 60; ++f) {
        const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeCymatics, 1.0f / 60, m));
        // Treble sparks fill the ring contiguously. Each frame's first index continues where the
        // previous frame's sparks ended.
        EXPECT_EQ(plan.trebleSparks.first, expectedFirst);
        EXPECT_EQ(plan.kickSparks.count, 0);
        expectedFirst += plan.trebleSparks.count;
        spawned += plan.trebleSparks.count;
    }
    // One second at 40 sparks a second gives about 40.
    EXPECT_NEAR(spawned, 40, 1);
    // A beat adds 900 + 1,800 bass after the treble sparks; the ring wraps at 65,536.
    m.beat = true;
    m.bass = 1;
    m.highs = 1;
    for (int f = 0; f < 40; ++f) {
        const int before = state.sparkRing;
        const FluidFramePlan plan = planFluidFrame(state, inputFor(kFluidModeCymatics, 1.0f / 30, m));
        // 2700 kick sparks = 900 + 1800 × bass 1, at strength 0.85.
        EXPECT_EQ(plan.kickSparks.count, 2700);
        EXPECT_FLOAT_EQ(plan.kickSparks.strength, 0.85f);
        EXPECT_EQ(plan.trebleSparks.first, before);
        // Kick sparks follow the treble sparks in the ring, wrapped at kFluidSparkCapacity. The
        // write position never reaches the capacity.
        EXPECT_EQ(plan.kickSparks.first, (before + plan.trebleSparks.count) % kFluidSparkCapacity);
        EXPECT_LT(state.sparkRing, kFluidSparkCapacity);
    }
    // After a restart no spark is born in that frame.
    FluidForcingInput in = inputFor(kFluidModeCymatics, 1.0f / 30, m);
    in.restart = true;
    const FluidFramePlan plan = planFluidFrame(state, in);
    EXPECT_EQ(plan.trebleSparks.count + plan.kickSparks.count, 0);
    // A restart also resets the ring's write position to 0.
    EXPECT_EQ(state.sparkRing, 0);
}

TEST(FluidForcing, LiveSparksCoverEverySparkYoungerThanItsLongestLife) {
    FluidForcingState state;
    FluidForcingInput in = inputFor(kFluidModeCymatics, 1.0f / 60);
    in.restart = true;
    // On a restart, the live range spans the whole ring.
    EXPECT_EQ(planFluidFrame(state, in).liveSparks.count, kFluidSparkCapacity);  // all turn dark
    in.restart = false;
    std::vector<std::pair<float, int>> started;  // time, sparks
    for (int f = 0; f < 300; ++f) {
        in.music.highs = 0.5f;
        in.music.beat = f % 40 == 0;
        const FluidFramePlan plan = planFluidFrame(state, in);
        started.push_back({state.time, plan.trebleSparks.count + plan.kickSparks.count});
        int young = 0, fairlyYoung = 0;
        for (const auto& [time, count] : started) {
            // Every spark born less than kSparkMaxLife ago must lie in the live range. The range
            // may also cover sparks up to 0.25 s older, but no more.
            young += state.time - time < kSparkMaxLife ? count : 0;
            fairlyYoung += state.time - time < kSparkMaxLife + 0.25f ? count : 0;
        }
        ASSERT_GE(plan.liveSparks.count, young) << f;
        ASSERT_LE(plan.liveSparks.count, fairlyYoung) << f;
        // The live range always ends at the ring's current write position.
        EXPECT_EQ((plan.liveSparks.first + plan.liveSparks.count) % kFluidSparkCapacity, state.sparkRing);
    }
}

TEST(FluidForcing, OnlyCymaticsHasSparksAndItsOwnStrengths) {
    FluidMusic m;
    m.mids = 0.5f;
    m.level = 0.5f;
    m.highs = 1;
    struct Case {
        int mode;
        float vorticity, velocityDissipation, dyeDissipation;
        bool sparks;
    };
    // Only Kymatik has sparks, and it uses its own vorticity and dissipations. The other two modes
    // share their values except for dye dissipation.
    for (const Case& c :
         {Case{kFluidModeFluid, 30, 0.25f, 0.27f, false}, Case{kFluidModeCymatics, 47, 0.8f, 0.5f, true},
          Case{kFluidModeInk, 30, 0.25f, 0.09f, false}}) {
        FluidForcingState state;
        const FluidFramePlan plan = planFluidFrame(state, inputFor(c.mode, 1.0f / 30, m));
        EXPECT_FLOAT_EQ(plan.vorticity, c.vorticity) << c.mode;
        EXPECT_FLOAT_EQ(plan.velocityDissipation, c.velocityDissipation) << c.mode;
        EXPECT_FLOAT_EQ(plan.dyeDissipation, c.dyeDissipation) << c.mode;
        EXPECT_EQ(plan.trebleSparks.count > 0, c.sparks) << c.mode;
        // No mode's plan exceeds kMaxFluidSplats splats.
        EXPECT_LE(plan.splatCount, kMaxFluidSplats);
    }
}

}  // namespace
