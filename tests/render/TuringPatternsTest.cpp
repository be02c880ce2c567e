// The Turing patterns' schedule: steps per frame, field width, the restart's seeds and preset, the
// preset changes on drops and late beats, the bass seeds, the cap of eight and the easing.
#include <cmath>

#include <gtest/gtest.h>

#include "render/modes/TuringSchedule.h"

namespace {

TEST(TuringSchedule, StepsFollowLevelAndFrameTime) {
    struct Case {
        float level, dt;
        int steps;
    };
    for (const Case& c : {Case{0, 1.0f / 30, 12}, Case{1, 1.0f / 30, 48}, Case{0, 1.0f / 60, 6},
                          Case{0.5f, 1.0f / 60, 17}, Case{0, 0, 1}, Case{1, 0.05f, 48}})
        EXPECT_EQ(turingSteps(c.level, c.dt), c.steps) << c.level << " " << c.dt;
    // A frame of 0.2 s counts as 0.05 s.
    TuringState state;
    const TuringFrame frame = advanceTuring(state, 0.2f, false, {0, 0, false, false});
    EXPECT_FLOAT_EQ(frame.dt, 0.05f);
    EXPECT_EQ(frame.steps, 18);
}

TEST(TuringSchedule, FieldWidthComesFromTheAspect) {
    EXPECT_EQ(turingWidth(16.0f / 9.0f), 640);
    EXPECT_EQ(turingWidth(21.0f / 9.0f), 840);
    EXPECT_EQ(turingWidth(0.02f), 16);
}

TEST(TuringSchedule, RestartSeedsEightAndPicksAPresetFromTheSequence) {
    TuringState state;
    state.random = Lcg32{42};
    state.current = {0, 0};
    const TuringFrame frame = advanceTuring(state, 1.0f / 60, true, {0, 0, false, false});
    EXPECT_TRUE(frame.reset);
    ASSERT_EQ(frame.seedCount, 8);
    Lcg32 expected{42};
    for (const TuringSeed& seed : frame.seeds) {
        EXPECT_FLOAT_EQ(seed.radius, 0.02f + 0.03f * expected.next());  // radius first, then x, then y
        EXPECT_FLOAT_EQ(seed.x, expected.next());
        EXPECT_FLOAT_EQ(seed.y, expected.next());
    }
    const int preset = int(std::floor(6 * expected.next())) % 6;
    EXPECT_EQ(state.preset, preset);
    EXPECT_FLOAT_EQ(state.current.feed, kTuringPresets[size_t(preset)].feed);  // at once, not eased
    EXPECT_FLOAT_EQ(state.current.kill, kTuringPresets[size_t(preset)].kill);
    EXPECT_EQ(state.sincePreset, 0);

    // The same random state gives the same seeds; another gives others.
    TuringState same, other;
    same.random = Lcg32{42};
    other.random = Lcg32{43};
    const TuringFrame again = advanceTuring(same, 1.0f / 60, true, {});
    const TuringFrame different = advanceTuring(other, 1.0f / 60, true, {});
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(again.seeds[i].x, frame.seeds[i].x);
        EXPECT_EQ(again.seeds[i].y, frame.seeds[i].y);
        EXPECT_EQ(again.seeds[i].radius, frame.seeds[i].radius);
    }
    EXPECT_NE(different.seeds[0].x, frame.seeds[0].x);
}

TEST(TuringSchedule, ADropAlwaysChangesThePreset) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        TuringState state;
        state.random = Lcg32{seed};
        advanceTuring(state, 1.0f / 60, true, {});
        const int before = state.preset;
        const TuringFrame frame = advanceTuring(state, 1.0f / 60, false, {0.3f, 0.1f, false, true});
        EXPECT_NE(state.preset, before) << seed;
        EXPECT_EQ(state.sincePreset, 0);
        EXPECT_EQ(frame.seedCount, 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_GE(frame.seeds[size_t(i)].radius, 0.015f);
            EXPECT_LT(frame.seeds[size_t(i)].radius, 0.04f);
        }
    }
}

TEST(TuringSchedule, BeatsChangeThePresetOnlyAfterFortyFiveSeconds) {
    TuringState state;
    advanceTuring(state, 1.0f / 60, true, {});
    const int first = state.preset;
    // 44 s of frames with weak beats: no change, no seeds.
    for (int f = 0; f < 44 * 20; ++f) {
        const TuringFrame frame = advanceTuring(state, 0.05f, false, {0.2f, 0.2f, true, false});
        ASSERT_EQ(frame.seedCount, 0) << f;
        ASSERT_EQ(state.preset, first) << f;
    }
    for (int f = 0; f < 40; ++f) advanceTuring(state, 0.05f, false, {0.2f, 0.2f, false, false});
    const TuringFrame late = advanceTuring(state, 0.05f, false, {0.2f, 0.2f, true, false});
    EXPECT_NE(state.preset, first);
    EXPECT_EQ(late.seedCount, 3);
}

TEST(TuringSchedule, NeverMoreThanEightSeedsAFrame) {
    TuringState state;
    // A restart with a drop and a strong beat: eight, not fifteen.
    const TuringFrame frame = advanceTuring(state, 1.0f / 60, true, {0.9f, 1.0f, true, true});
    EXPECT_EQ(frame.seedCount, 8);
    // A drop with a strong beat: six plus the bass seed.
    const TuringFrame drop = advanceTuring(state, 1.0f / 60, false, {0.9f, 1.0f, true, true});
    EXPECT_EQ(drop.seedCount, 7);
    EXPECT_FLOAT_EQ(drop.seeds[6].radius, 0.028f);
    // A strong beat alone: one seed; a weak one none.
    EXPECT_EQ(advanceTuring(state, 1.0f / 60, false, {0.9f, 0.3f, true, false}).seedCount, 1);
    EXPECT_EQ(advanceTuring(state, 1.0f / 60, false, {0.9f, 0.25f, true, false}).seedCount, 0);
}

TEST(TuringSchedule, FeedAndKillEaseTowardsThePresetOverThreeSeconds) {
    TuringState state;
    advanceTuring(state, 1.0f / 60, true, {});
    const GrayScott start = state.current;
    advanceTuring(state, 1.0f / 60, false, {0, 0, false, true});
    const GrayScott target = kTuringPresets[size_t(state.preset)];
    // After 3 s: 1 − e⁻¹ of the way (the drop frame's own step included).
    for (int f = 0; f < 179; ++f) advanceTuring(state, 1.0f / 60, false, {});
    const float share = 1 - std::exp(-1.0f);
    EXPECT_NEAR(state.current.feed, start.feed + (target.feed - start.feed) * share, 1e-5f);
    EXPECT_NEAR(state.current.kill, start.kill + (target.kill - start.kill) * share, 1e-5f);
}

TEST(TuringSchedule, PulseRisesOnABeatAndFades) {
    TuringState state;
    advanceTuring(state, 1.0f / 60, false, {0, 0.5f, true, false});
    EXPECT_FLOAT_EQ(state.pulse, 0.65f);
    advanceTuring(state, 0.1f, false, {});
    EXPECT_NEAR(state.pulse, 0.65f * std::exp(-0.05f / 0.3f), 1e-6f);
}

}  // namespace
