// The jellyfish sea without GL, over scripted beat trains at fixed steps: which animals pulse when,
// the soft boundary, and long runs with jittered steps that must stay finite and keep the chains whole.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/modes/JellyfishSea.h"

namespace {

using namespace jellyfish;

constexpr float kDt = 1.0f / 60;

// A 120-BPM beat train: a beat every 30 frames of 1/60 s.
struct BeatTrain {
    AnalysisFrame analysis;
    SceneFrame frame;
    int frameIndex = 0;

    BeatTrain() {
        analysis.level = analysis.bass = analysis.mids = analysis.highs = 0.4f;
        analysis.silent = false;
        analysis.bpm = 120;
        analysis.section.active = true;
        frame.analysis = &analysis;
        frame.aspect = 16.0f / 9.0f;
        frame.height = 360;
    }
    // One frame; returns whether it carried a beat.
    bool step(JellyfishSea& sea, float dt = kDt) {
        const bool beat = frameIndex % 30 == 0;
        analysis.beat = beat;
        analysis.beatPulse = beat ? 1.0f : analysis.beatPulse * 0.9f;
        ++frameIndex;
        frame.dt = dt;
        frame.time += dt;
        sea.frame(frame);
        analysis.section.impactNow = 0;
        return beat;
    }
};

// Runs `beats` beats and counts, per animal, the beats on which it pulsed.
std::vector<int> pulsesOverBeats(JellyfishSea& sea, BeatTrain& train, int beats) {
    std::vector<int> count(kAnimals, 0);
    int seen = 0;
    while (seen < beats) {
        const bool beat = train.step(sea);
        if (!beat) continue;
        ++seen;
        for (int k = 0; k < kAnimals; ++k) count[size_t(k)] += sea.pulsed(k) ? 1 : 0;
    }
    return count;
}

TEST(JellyfishSea, layoutMatchesTheStrandShader) {
    EXPECT_EQ(kPoints, 2976);
    EXPECT_EQ(kSegments, 2864);
    JellyfishSea sea;
    EXPECT_EQ(sea.strandTexels().size(), size_t(kPoints * kTexelsPerPoint * 4));
    EXPECT_EQ(JellyfishSea::pointIndex(1, 0, 0), kPointsPerAnimal);
    EXPECT_EQ(JellyfishSea::pointIndex(0, kTentacles, 0), kTentacles * kTentaclePoints);
    EXPECT_EQ(JellyfishSea::pointIndex(7, kChains - 1, kArmPoints - 1), kPoints - 1);
}

TEST(JellyfishSea, pulseCurveContractsQuicklyAndRelaxesSlowly) {
    EXPECT_EQ(jellyfishPulse(-0.1f), 0.0f);
    EXPECT_EQ(jellyfishPulse(0.0f), 0.0f);
    EXPECT_NEAR(jellyfishPulse(0.14f), std::sin(0.25f * 3.14159265f), 1e-5f);
    EXPECT_NEAR(jellyfishPulse(0.28f), 1.0f, 1e-5f);
    EXPECT_NEAR(jellyfishPulse(0.28f + 1.0f), std::exp(-3.2f), 1e-5f);
}

TEST(JellyfishSea, outsideABuildUpEachAnimalKeepsItsDivisorInABuildUpAllPulseOnEveryBeat) {
    JellyfishSea sea;
    BeatTrain train;
    pulsesOverBeats(sea, train, 4);  // past the random start phases
    const std::vector<int> calm = pulsesOverBeats(sea, train, 24);
    const int divisors[6] = {1, 2, 2, 3, 2, 4};
    for (int k = 0; k < kAnimals; ++k) EXPECT_EQ(calm[size_t(k)], 24 / divisors[k % 6]) << "animal " << k;

    // Animal 5 on every fourth beat exactly.
    int sinceLast = -1;
    for (int beats = 0; beats < 12;) {
        if (!train.step(sea)) continue;
        ++beats;
        if (sinceLast >= 0) ++sinceLast;
        if (sea.pulsed(5)) {
            if (sinceLast >= 0) {
                EXPECT_EQ(sinceLast, 4);
            }
            sinceLast = 0;
        }
    }

    train.analysis.section.buildUp = 1;
    pulsesOverBeats(sea, train, 4);  // the smoothed build-up passes 0.5
    EXPECT_GT(sea.buildUp(), 0.5f);
    const std::vector<int> building = pulsesOverBeats(sea, train, 12);
    for (int k = 0; k < kAnimals; ++k) EXPECT_EQ(building[size_t(k)], 12) << "animal " << k;
}

TEST(JellyfishSea, aDropPulsesAllButThoseWithinTheGapOfTheirLastPulse) {
    JellyfishSea sea;
    BeatTrain train;
    pulsesOverBeats(sea, train, 8);
    // Run to the frame after a beat: the animals that pulsed on it are 1/60 s into their pulse.
    while (!train.step(sea)) {
    }
    std::vector<bool> justPulsed(kAnimals);
    for (int k = 0; k < kAnimals; ++k) justPulsed[size_t(k)] = sea.pulsed(k);
    ASSERT_GT(std::count(justPulsed.begin(), justPulsed.end(), true), 0);
    ASSERT_LT(std::count(justPulsed.begin(), justPulsed.end(), true), kAnimals);

    train.analysis.section.impactNow = 1;
    train.step(sea);  // not a beat frame
    for (int k = 0; k < kAnimals; ++k) EXPECT_EQ(sea.pulsed(k), !justPulsed[size_t(k)]) << "animal " << k;
    EXPECT_NEAR(sea.flash(), std::exp(-1.6f * kDt), 1e-4f);
    EXPECT_GT(sea.waveStrength(), 0.99f);
}

TEST(JellyfishSea, withoutTrackedBeatsEachAnimalPulsesOnItsOwnTimer) {
    JellyfishSea sea;
    BeatTrain train;
    train.analysis.bpm = 0;
    std::vector<int> count(kAnimals, 0);
    for (int i = 0; i < 60 * 20; ++i) {
        train.analysis.beat = false;
        train.frame.dt = kDt;
        train.frame.time += kDt;
        sea.frame(train.frame);
        for (int k = 0; k < kAnimals; ++k) count[size_t(k)] += sea.pulsed(k) ? 1 : 0;
    }
    // Every 2.5 to 5 s: four to eight times in 20 s.
    for (int k = 0; k < kAnimals; ++k) {
        EXPECT_GE(count[size_t(k)], 4) << "animal " << k;
        EXPECT_LE(count[size_t(k)], 8) << "animal " << k;
    }
}

TEST(JellyfishSea, anAnimalSwimmingOutwardsAtRadiusSevenIsTurnedAndPulledBack) {
    JellyfishSea sea;
    BeatTrain train;
    const V3 out{1, 0, 0};
    sea.placeAnimal(2, V3{7, 0, 0}, out * 1.0f, out);
    float farthest = 0, nearest = 7;
    for (int i = 0; i < 60 * 4; ++i) {
        train.step(sea);
        const Jellyfish& j = sea.animals()[2];
        farthest = std::max(farthest, length(j.position));
        nearest = std::min(nearest, length(j.position));
        if (i == 90) {
            EXPECT_LT(dot(j.heading, out), 0.0f) << "turned within 1.5 s";
        }
    }
    // It overshoots a little on its momentum and its pulses, then swims back inside 5.25.
    EXPECT_LT(farthest, 8.0f);
    EXPECT_LT(nearest, 5.25f);
}

TEST(JellyfishSea, tenMinutesOfJitteredStepsStayFiniteWithChainsAtRestLength) {
    JellyfishSea sea;
    BeatTrain train;
    Lcg32 jitter{42};
    // An animal exactly at the centre and a chain point on its parent: both directions are undefined.
    sea.placeAnimal(0, V3{0, 0, 0}, V3{}, V3{0, 1, 0});
    double simulated = 0;
    int frame = 0;
    while (simulated < 600) {
        const float dt = 0.1f * jitter.next();
        train.analysis.section.buildUp = (frame / 2000) % 2 ? 1.0f : 0.0f;
        train.analysis.section.highOnsets = frame % 97 == 0 ? 0.9f : 0.1f;
        if (frame % 1500 == 0) train.analysis.section.impactNow = 1;
        train.step(sea, dt);
        simulated += dt;
        ++frame;
    }
    for (float v : sea.strandTexels()) ASSERT_TRUE(std::isfinite(v));
    for (const Jellyfish& j : sea.animals()) {
        ASSERT_TRUE(isFinite(j.position) && isFinite(j.heading));
        EXPECT_LT(length(j.position), 9.0f);
    }
    for (int a = 0; a < kAnimals; ++a)
        for (int c = 0; c < kChains; ++c)
            for (int i = 1; i < JellyfishSea::chainLength(c); ++i) {
                const float l = length(sea.point(JellyfishSea::pointIndex(a, c, i)) -
                                       sea.point(JellyfishSea::pointIndex(a, c, i - 1)));
                EXPECT_NEAR(l, sea.restLength(a, c), 1e-3f * sea.restLength(a, c) + 1e-5f);
            }
}

}  // namespace
