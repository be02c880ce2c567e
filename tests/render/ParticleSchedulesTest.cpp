// The particle modes' CPU side: counts per density, the seed, the capacity limit, the fireworks
// scheduler, the flame's symmetry and maps, the attractor switch and its burst spring, and the
// per-frame block (clock, restart, beat kicks).
#include <cmath>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "render/modes/AttractorSchedule.h"
#include "render/modes/FireworksScheduler.h"
#include "render/modes/FlameSchedule.h"
#include "render/modes/ParticleCounts.h"
#include "render/modes/ParticleModeParams.h"

namespace {

// ---- counts, seed, capacity ----

TEST(ParticleCounts, FollowTheDensityFromAQuarterToTheBase) {
    struct Case {
        int mode;
        float density;
        int expected;
    };
    // Traced for mode 7: 65,536 + 0.6 × (262,144 − 65,536) = 183,500.8, rounded down to a multiple
    // of 256, gives 183,296. Densities outside [0, 1] are clamped, NaN acts as 0, and mode 1 has
    // no particles.
    const Case cases[] = {
        {7, 0.0f, 65536},  {7, 1.0f, 262144}, {7, 0.6f, 183296},   {16, 1.0f, 262144}, {9, 1.0f, 196608},
        {9, 0.6f, 137472}, {22, 0.0f, 32768}, {23, 1.0f, 131072},  {25, 0.0f, 16384},  {8, 0.6f, 68608},
        {10, 1.0f, 98304}, {24, 0.0f, 24576}, {31, 1.0f, 1048576}, {33, 0.0f, 131072}, {7, -3.0f, 65536},
        {7, 7.0f, 262144}, {7, NAN, 65536},   {1, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(particleCount(c.mode, c.density), c.expected) << "mode " << c.mode << " density " << c.density;
    // Every mode from 0 to 51, and every one of these densities, gives a multiple of 256, with 0
    // included.
    for (int mode = 0; mode < 52; ++mode)
        for (float d : {0.0f, 0.3f, 0.6f, 1.0f}) EXPECT_EQ(particleCount(mode, d) % 256, 0) << mode;
}

TEST(ParticleCounts, SmallResultsBecome256AndTheCapacityCaps) {
    // A capacity far below the base: the count is held to it.
    EXPECT_EQ(particleCount(31, 1.0f, 65536), 65536);
    // 100,000 / 256 = 390.6, so the count is rounded down to 390 × 256 = 99,840.
    EXPECT_EQ(particleCount(7, 1.0f, 100000), 99840);
    // Bases so small that the density gives less than 512 particles.
    EXPECT_EQ(particleCountFromBase(1000, 0.0f), 256);
    EXPECT_EQ(particleCountFromBase(2047, 0.0f), 256);
    EXPECT_EQ(particleCountFromBase(2048, 0.0f), 512);
    // Density 1 keeps the base, and 600 rounds down to 512.
    EXPECT_EQ(particleCountFromBase(600, 1.0f), 512);
}

TEST(ParticleCounts, SeedIsTheGoldenRatioHashShiftedRight) {
    // The three cases trace particleSeed(f) as ((f + 1) × 2654435761 mod 2^32) >> 1. The shift
    // clears the top bit, so the seed is never negative.
    EXPECT_EQ(particleSeed(0), int32_t(2654435761u >> 1));
    EXPECT_EQ(particleSeed(1), int32_t(uint32_t(2u * 2654435761u) >> 1));
    EXPECT_EQ(particleSeed(4294967295u), 0);  // (2^32) mod 2^32 = 0
    for (uint32_t f : {0u, 17u, 123456u, 4000000000u}) EXPECT_GE(particleSeed(f), 0);
}

TEST(ParticleCounts, CapacityFitsTheDriversLimits) {
    // Transform feedback: three texels per particle.
    EXPECT_EQ(particleCapacityFor(false, 65536, 0), 21760);  // a minimal 4.1 driver: too few
    EXPECT_EQ(particleCapacityFor(false, 134217728, 0), kParticleCapacity);
    EXPECT_EQ(particleCapacityFor(false, 3 * 100000, 0), 99840);
    // Compute: 48 bytes per particle in one storage block.
    EXPECT_EQ(particleCapacityFor(true, 0, 16 << 20), 349440);  // the minimal 16 MiB
    EXPECT_EQ(particleCapacityFor(true, 0, 1LL << 31), kParticleCapacity);
    // 1 MiB holds only 21,845 particles, below the minimum capacity.
    EXPECT_LT(particleCapacityFor(true, 0, 1 << 20), kMinimumParticleCapacity);
}

// ---- fireworks ----

FireworksInput fireworksInput(float dt, bool beat, float bass = 0.3f, bool silent = false) {
    FireworksInput in;
    in.dt = dt;
    in.beat = beat;
    in.bass = bass;
    in.silent = silent;
    in.aspect = 16.0f / 9.0f;
    // The count is fixed in every input built here; tests that need another count overwrite it.
    in.count = 98304;
    return in;
}

TEST(FireworksScheduler, BeatsCloserThanAnEighthOfASecondShareOneBurst) {
    FireworksScheduler s;
    // Starting at 0.5 s, the first beat can fire at once.
    s.timer = 0.5f;
    EXPECT_EQ(scheduleFireworks(s, fireworksInput(0.05f, true)).burstCount, 1);
    EXPECT_EQ(scheduleFireworks(s, fireworksInput(0.1f, true)).burstCount, 0);   // 0.1 s later
    EXPECT_EQ(scheduleFireworks(s, fireworksInput(0.05f, true)).burstCount, 1);  // 0.15 s after the first
}

TEST(FireworksScheduler, StrongBassGivesTwoBurstsAndTheTimerIsNotClamped) {
    FireworksScheduler s;
    s.timer = 0.2f;
    FireworksFrame f = scheduleFireworks(s, fireworksInput(0.016f, true, 0.8f));
    EXPECT_EQ(f.burstCount, 2);
    // Firing resets the timer to exactly 0.
    EXPECT_EQ(s.timer, 0);
    // A stall of a whole second counts in full (the simulation step would be clamped to 0.05 s).
    EXPECT_EQ(scheduleFireworks(s, fireworksInput(1.3f, false)).burstCount, 1);
}

TEST(FireworksScheduler, WithoutBeatsBurstsComeAfterTheQuietGap) {
    struct Case {
        bool silent;
        float gap;
    };
    for (const Case c : {Case{false, 1.2f}, Case{true, 2.8f}}) {
        FireworksScheduler s;
        int frames = 0;
        float t = 0;
        // Steps of 0.01 s with no beat until the first burst, capped at 1,000 frames (10 s) so
        // that the loop always ends.
        while (scheduleFireworks(s, fireworksInput(0.01f, false, 0.3f, c.silent)).burstCount == 0 && frames < 1000) {
            ++frames;
            t += 0.01f;
        }
        EXPECT_NEAR(t, c.gap, 0.015f) << (c.silent ? "silent" : "music");
    }
}

TEST(FireworksScheduler, BurstsStayInThePictureAndRangesWrapAroundTheCount) {
    FireworksScheduler s;
    FireworksInput in = fireworksInput(0.2f, true, 0.9f);
    in.count = 10000;
    // Traced: (0.6 × 0.9 + 0.7) × 0.022 × 10,000 = 272.8, which truncates to 272 sparks, above the
    // floor of 256.
    const int sparks = std::max(256, int((0.6f * 0.9f + 0.7f) * 0.022f * 10000.0f));
    int expectedFirst = 0;
    std::set<int> kinds;
    for (int frame = 0; frame < 200; ++frame) {
        const FireworksFrame f = scheduleFireworks(s, in);
        ASSERT_EQ(f.burstCount, 2);
        ASSERT_LE(f.burstCount, kMaxBursts);
        for (int b = 0; b < f.burstCount; ++b) {
            const FireworksBurst& burst = f.bursts[size_t(b)];
            EXPECT_EQ(burst.first, expectedFirst);
            EXPECT_EQ(burst.count, sparks);
            EXPECT_GE(burst.first, 0);
            EXPECT_LT(burst.first, in.count);
            // The ranges form a ring: each burst starts where the previous one ended, modulo the
            // count.
            expectedFirst = (expectedFirst + sparks) % in.count;
            // With aspect 16 / 9 the bound is 0.5 × 1.778 × 0.72 = 0.64. The strength bounds work
            // out to [0.498, 0.578].
            EXPECT_LE(std::abs(burst.x), 0.5f * in.aspect * 0.72f);
            EXPECT_GE(burst.y, -0.05f);
            EXPECT_LE(burst.y, 0.3f);
            EXPECT_GE(burst.strength, 0.3f + 0.22f * 0.9f);
            EXPECT_LE(burst.strength, 0.08f + 0.3f + 0.22f * 0.9f);
            kinds.insert(int(burst.kind));
        }
    }
    // 200 frames of two bursts each are enough to see every kind.
    EXPECT_EQ(kinds.size(), 4u);  // all four kinds come up
    // A count smaller than a burst: the burst reserves the whole ring.
    in.count = 256;
    FireworksScheduler small;
    const FireworksFrame f = scheduleFireworks(small, in);
    EXPECT_EQ(f.bursts[0].count, 256);
    // A burst of 256 in a ring of 256 brings the ring position back to 0.
    EXPECT_EQ(small.ring, 0);
}

TEST(FireworksScheduler, XorshiftFollowsShifts13_17_5) {
    uint32_t state = 1;
    const float u = nextXorshift(state);
    EXPECT_EQ(state, 270369u);  // 1 → 8193 → 8193 → 270369
    // The top 24 bits of the new state divided by 2^24, so u lies in [0, 1).
    EXPECT_FLOAT_EQ(u, float(270369u >> 8) / 16777216.0f);
}

// ---- flame ----

TEST(FlameSchedule, SymmetryStepsAtABeatAfter25SecondsOrAfter30) {
    FlameSchedule s;
    // The timer accumulates over calls. A beat before 25 s changes nothing, and the next call
    // takes the timer to 25.1 s.
    EXPECT_EQ(advanceFlameSymmetry(s, 24.9f, true), 1);  // too early for a beat
    EXPECT_EQ(advanceFlameSymmetry(s, 0.2f, false), 1);
    EXPECT_EQ(advanceFlameSymmetry(s, 0.1f, true), 2);  // 25.2 s and a beat
    EXPECT_EQ(s.timer, 0);
    EXPECT_EQ(advanceFlameSymmetry(s, 29.9f, false), 2);
    EXPECT_EQ(advanceFlameSymmetry(s, 0.2f, false), 3);  // 30 s without a beat
    s.symmetry = 6;
    s.timer = 0;
    // From 6, the step wraps round to 1.
    EXPECT_EQ(advanceFlameSymmetry(s, 30.0f, false), 1);  // wraps to 1
}

TEST(FlameSchedule, MapsAreRotationScalesWithCumulativeThresholds) {
    const FlameBands bands{0.8f, 0.2f, 0.1f, 0.4f};
    for (float t : {0.0f, 13.0f, 200.0f}) {
        const std::array<Vec4, 8> maps = flameMaps(t, bands);
        const float energy[4] = {0.8f, 0.2f, 0.1f, 0.4f};
        float sum = 0;
        // Each band weighs 0.6 e + 0.25, so the total is 0.6 × 1.5 + 4 × 0.25 = 1.9. Map 0's
        // threshold is therefore 0.73 / 1.9 ≈ 0.384.
        for (float e : energy) sum += 0.6f * e + 0.25f;
        float cumulative = 0;
        for (int i = 0; i < 4; ++i) {
            const Vec4& m = maps[size_t(2 * i)];
            const Vec4& o = maps[size_t(2 * i + 1)];
            // (a, b, c, d) = (s cos, −s sin, s sin, s cos)
            EXPECT_FLOAT_EQ(m.x, m.w);
            EXPECT_FLOAT_EQ(m.y, -m.z);
            const float scale = std::sqrt(m.x * m.x + m.z * m.z);
            EXPECT_NEAR(scale, 0.07f * std::sin(2.0f * float(i) + 0.05f * t) + 0.5f + 0.1f * energy[i], 1e-5f);
            cumulative += 0.6f * energy[i] + 0.25f;
            EXPECT_NEAR(o.z, cumulative / sum, 1e-6f);
            EXPECT_NEAR(o.x, 0.7f * std::cos(0.03f * t + 1.7f * float(i)), 1e-5f);
            EXPECT_NEAR(o.y, 0.7f * std::sin(0.04f * t + 1.7f * float(i)), 1e-5f);
            EXPECT_GE(o.w, 0.1f - 1e-6f);
            EXPECT_LE(o.w, 0.8f + 1e-6f);
        }
        // The last cumulative threshold is exactly 1, so a draw in [0, 1) always selects one of
        // the four maps.
        EXPECT_FLOAT_EQ(maps[7].z, 1.0f);
    }
    // Map 0 at t = 0: angle 0.5 sin(0) + 0 + 0.35 × 0.8.
    const std::array<Vec4, 8> maps = flameMaps(0, bands);
    EXPECT_NEAR(std::atan2(maps[0].z, maps[0].x), 0.28f, 1e-5f);
}

// ---- attractor ----

TEST(AttractorSchedule, NextAttractorEvery40SecondsOfSimulationTime) {
    EXPECT_EQ(attractorAt(0), 0);
    EXPECT_EQ(attractorAt(39.9f), 0);
    EXPECT_EQ(attractorAt(40.0f), 1);
    EXPECT_EQ(attractorAt(80.5f), 2);
    // Three attractors in turn: 120 s wraps back to the first. Negative times give the first as
    // well.
    EXPECT_EQ(attractorAt(120.0f), 0);
    EXPECT_EQ(attractorAt(-1.0f), 0);
}

TEST(AttractorSchedule, BurstSpringKicksOnABeatAndSettles) {
    DampedSpring spring;
    advanceAttractorBurst(spring, 1.0f / 60, true, 0.65f);
    EXPECT_GT(spring.value, 0.0f);
    // The beat kick is taken with bass 0.65.
    EXPECT_NEAR(spring.velocity, 1.6f, 0.25f);  // 1.6 (0.65 + 0.35), a frame's damping taken off
    float peak = spring.value;
    for (int i = 0; i < 20; ++i) {
        advanceAttractorBurst(spring, 1.0f / 60, false, 0.65f);
        peak = std::max(peak, spring.value);
    }
    EXPECT_GT(peak, 0.08f);  // bursts apart...
    EXPECT_LT(peak, 0.2f);   // ...by about velocity / ω, less the damping
    for (int i = 0; i < 240; ++i) advanceAttractorBurst(spring, 1.0f / 60, false, 0.65f);
    EXPECT_NEAR(spring.value, 0.0f, 1e-3f);  // ...and springs back
    // dt = 0 leaves it where it is.
    const DampedSpring before = spring;
    advanceAttractorBurst(spring, 0, false, 0.5f);
    EXPECT_EQ(spring.value, before.value);
}

// ---- the per-frame block ----

ParticleStep stepOf(int mode, float dt, bool beat = false, bool restart = false) {
    ParticleStep step;
    step.mode = mode;
    step.dt = dt;
    step.count = 4096;
    step.restart = restart;
    step.aspect = 16.0f / 9.0f;
    step.music.level = 0.4f;
    step.music.bass = 0.5f;
    step.music.mids = 0.3f;
    step.music.highs = 0.2f;
    step.music.beat = beat;
    return step;
}

TEST(ParticleModeParams, ClockClampsTheStepAndCountsFrames) {
    ParticleModeState state;
    SimBlock b = advanceParticleMode(state, stepOf(7, 0.2f, false, true));
    // A 0.2 s step is clamped to 0.05 in uSim.x, and uSim.y accumulates the clamped steps.
    // uSimCounts holds the count, the restart flag and the seed of frame 1.
    EXPECT_FLOAT_EQ(b.uSim.x, 0.05f);
    EXPECT_FLOAT_EQ(b.uSim.y, 0.05f);
    EXPECT_EQ(b.uSimCounts.x, 4096);
    EXPECT_EQ(b.uSimCounts.z, 1);
    EXPECT_EQ(b.uSimCounts.w, particleSeed(1));
    b = advanceParticleMode(state, stepOf(7, 0.01f));
    // 0.05 + 0.01. The restart flag clears and the seed moves on to the next frame.
    EXPECT_FLOAT_EQ(b.uSim.y, 0.06f);
    EXPECT_EQ(b.uSimCounts.z, 0);
    EXPECT_NE(b.uSimCounts.w, particleSeed(1));
    b = advanceParticleMode(state, stepOf(7, -1.0f));
    // A negative step is clamped to 0.
    EXPECT_EQ(b.uSim.x, 0);
}

TEST(ParticleModeParams, BeatKicksOnlyInBeatFrames) {
    struct Case {
        int mode;
        float kick;  // with bass 0.5
    };
    for (const Case c : {Case{7, 0.9f * 0.8f}, Case{10, 0.75f * 0.85f}, Case{22, 1.2f * 0.8f}}) {
        ParticleModeState state;
        // uSim.z carries the kick. It is 0 in any frame without a beat, and on a beat with bass
        // 0.5 it takes the listed value.
        EXPECT_EQ(advanceParticleMode(state, stepOf(c.mode, 0.016f)).uSim.z, 0) << c.mode;
        EXPECT_FLOAT_EQ(advanceParticleMode(state, stepOf(c.mode, 0.016f, true)).uSim.z, c.kick) << c.mode;
    }
    ParticleModeState state;
    // Mode 24 signals the beat in uSimParams.z instead, as 1 or 0.
    EXPECT_EQ(advanceParticleMode(state, stepOf(24, 0.016f, true)).uSimParams.z, 1);
    EXPECT_EQ(advanceParticleMode(state, stepOf(24, 0.016f, false)).uSimParams.z, 0);
}

TEST(ParticleModeParams, MeteorsStartFasterOnABeat) {
    ParticleModeState state;
    const SimBlock quiet = advanceParticleMode(state, stepOf(25, 0.02f));
    // Traced at level 0.4: 0.015 + 0.12 × 0.4 = 0.063 starts per dead meteor per second.
    EXPECT_FLOAT_EQ(quiet.uSimParams.x, 0.015f + 0.12f * 0.4f);
    // The beat adds 2.5 % of the dead meteors in this one frame: 0.025 / dt per second.
    const SimBlock beat = advanceParticleMode(state, stepOf(25, 0.02f, true));
    EXPECT_NEAR(beat.uSimParams.x * 0.02f, (0.015f + 0.12f * 0.4f) * 0.02f + 0.025f, 1e-6f);
    const SimBlock frozen = advanceParticleMode(state, stepOf(25, 0.0f, true));
    // At a zero step the beat term divides by 0.001 in place of dt, adding 25 per second.
    EXPECT_FLOAT_EQ(frozen.uSimParams.x, 0.015f + 0.048f + 0.025f / 0.001f);
}

TEST(ParticleModeParams, RestartResetsTheSpringAndTheFlameTimerButKeepsTheSymmetry) {
    ParticleModeState state;
    advanceParticleMode(state, stepOf(9, 0.016f, true, true));
    // The first call is both a restart and a beat, so the spring is kicked after the reset.
    EXPECT_GT(particleDrawParams(9, state).explodeRate, 0.0f);
    EXPECT_EQ(particleDrawParams(9, state).project, 1);
    advanceParticleMode(state, stepOf(9, 0.016f, false, true));
    // A restart without a beat leaves the explode value at 0.
    EXPECT_EQ(particleDrawParams(9, state).explode, 0);

    state.flame.symmetry = 4;
    state.flame.timer = 20;
    const SimBlock b = advanceParticleMode(state, stepOf(16, 0.016f, true, true));
    // Even with a beat and 20 s already on the timer, the restart keeps symmetry 4: the timer
    // restarts and then gains just this frame's 0.016 s.
    EXPECT_EQ(b.uSimParams.x, 4);  // no step: the timer started again
    EXPECT_NEAR(state.flame.timer, 0.016f, 1e-6f);
    // The flame maps fill uBurst, and the last cumulative threshold, 1, lands in uBurst[7].z.
    EXPECT_FLOAT_EQ(b.uBurst[7].z, 1.0f);
}

TEST(ParticleModeParams, FireworksBurstsGoIntoTheBlock) {
    ParticleModeState state;
    state.fireworks.timer = 1;
    ParticleStep step = stepOf(8, 0.016f, true);
    step.music.bass = 0.8f;
    const SimBlock b = advanceParticleMode(state, step);
    // uSimCounts.y carries the burst count.
    EXPECT_EQ(b.uSimCounts.y, 2);
    EXPECT_FLOAT_EQ(b.uSimParams.x, 0.2f);
    EXPECT_EQ(b.uBurstRange[0].x, 0);
    // The second range starts at the first range's .y.
    EXPECT_EQ(b.uBurstRange[1].x, b.uBurstRange[0].y);
    EXPECT_GE(b.uBurstRange[1].z, 0);
    EXPECT_LE(b.uBurstRange[1].z, 3);
    // Slots past the last burst stay zero.
    EXPECT_EQ(b.uBurstRange[2].y, 0);
    // A restart frame starts dark, beat or not.
    step.restart = true;
    state.fireworks.timer = 1;
    // The timer is set to 1 s again so that the scheduler would fire; the restart alone keeps the
    // burst count at 0.
    EXPECT_EQ(advanceParticleMode(state, step).uSimCounts.y, 0);
}

}  // namespace
