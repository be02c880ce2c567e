// The singularity's scene values with scripted section values and a fixed frame time: the section
// blend, the drop's hold and fade with the camera pulled back, a second drop, the quiet settling,
// and the lens quantities on the picture.
#include <cmath>

#include <gtest/gtest.h>

#include "analysis/AnalysisFrame.h"
#include "render/modes/SingularityScene.h"

namespace {

constexpr float kDt = 1.0f / 60;

SectionValues section(SectionState state, float calm = 0.5f, float buildUp = 0, float breath = 0) {
    SectionValues v;
    v.active = true;
    v.section = state;
    v.calm = calm;
    v.buildUp = buildUp;
    v.breath = breath;
    return v;
}

struct SceneRun {
    SingularityScene scene;
    AnalysisFrame frame;
    double time = 0;

    SceneRun() {
        frame.silent = false;
        frame.level = 0.4f;
        frame.bass = 0.4f;
        frame.section = section(SectionState::Groove);
    }
    void step(float impact = 0) {
        frame.section.impactNow = impact;
        SingularityInput input;
        input.analysis = &frame;
        input.dt = kDt;
        input.time = time;
        scene.update(input);
        time += kDt;
    }
    void seconds(float s) {
        for (int i = 0; i < int(std::lround(s / kDt)); ++i) step();
    }
};

TEST(SingularityScene, SectionsWeighThePresets) {
    struct Case {
        SectionValues values;
        std::array<float, 4> weights;  // quiet, groove, peak, tension
    };
    SectionValues silent;
    silent.active = false;
    silent.section = SectionState::Peak;
    const Case cases[] = {
        {section(SectionState::Groove, 0.5f), {0.25f, 0.75f, 0, 0}},
        {section(SectionState::BuildUp, 0.5f, 0.1f, 0.6f), {0, 0.4f, 0, 0.6f}},  // breath, build-up below 0.3
        {section(SectionState::BuildUp, 0.5f, 0.85f, 0), {0, 0, 0, 1}},
        {section(SectionState::Quiet), {1, 0, 0, 0}},
        {section(SectionState::Peak), {0, 0, 1, 0}},
        {section(SectionState::Drop), {0, 0, 1, 0}},
        {section(SectionState::Outro), {0.3f, 0.7f, 0, 0}},
        {section(SectionState::Peak, 0.5f, 0, 0.5f), {0, 0, 0.5f, 0.5f}},  // breath outside a build-up
        {section(SectionState::Peak, 0.5f, 0, 0.2f), {0, 0, 1, 0}},        // a breath of 0.2 does nothing
        {silent, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::array<float, 4> w = singularityPresetWeights(c.values);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(w[i], c.weights[i], 1e-5f) << "section " << int(c.values.section) << " weight " << i;
    }
}

TEST(SingularityScene, AFullImpactHoldsTheDropRowThenFadesAndPullsTheCameraBack) {
    SceneRun run;
    run.seconds(20);  // settled on the groove blend
    const float restingTarget = run.scene.state().distanceTarget;
    const float restingDistance = run.scene.state().distance.value;
    run.step(1.0f);
    const SingularityState& s = run.scene.state();
    EXPECT_EQ(s.dropStrength, 1.0f);
    EXPECT_NEAR(s.distanceTarget - restingTarget, 5.0f, 0.05f);
    EXPECT_EQ(s.distanceOmega, 2.2f);
    run.seconds(2.9f);
    EXPECT_EQ(s.dropWeight, 1.0f) << "held for 3 s";
    for (int p = 0; p < kSingularityParamCount; ++p)
        EXPECT_NEAR(s.params[size_t(p)], singularityPreset(kDropPreset)[size_t(p)], 1e-3f) << "parameter " << p;
    EXPECT_NEAR(s.distance.value - restingDistance, 5.0f, 0.25f) << "the fast spring has pulled back";
    run.seconds(0.2f);
    EXPECT_LT(s.dropWeight, 1.0f);
    EXPECT_GT(s.dropWeight, 0.8f);
    run.seconds(3.8f);
    EXPECT_GT(s.dropWeight, 0.0f) << "fading until 4 s after the hold";
    run.seconds(0.2f);
    EXPECT_EQ(s.dropWeight, 0.0f);
    EXPECT_EQ(s.distanceOmega, 0.45f);
}

TEST(SingularityScene, ASecondDropNeverLowersTheStrength) {
    SceneRun run;
    run.step(1.0f);
    run.seconds(1);
    run.step(0.1f);  // would give 0.64 on its own
    EXPECT_EQ(run.scene.state().dropStrength, 1.0f);
    EXPECT_NEAR(run.scene.state().dropTime, kDt, 1e-6f) << "but it restarts the drop";
    // Once the first drop weighs 0.3 or less, a weak impact starts a weak drop.
    run.seconds(12);
    run.step(0.1f);
    EXPECT_NEAR(run.scene.state().dropStrength, 0.64f, 1e-5f);
}

TEST(SingularityScene, WithoutMusicItSettlesOnTheQuietRow) {
    SceneRun run;
    run.frame.section = section(SectionState::Peak);
    run.step(1.0f);
    run.seconds(10);
    run.frame.section = SectionValues{};  // no music
    run.frame.silent = true;
    run.seconds(8);
    const SingularityState& s = run.scene.state();
    for (int p = 0; p < kSingularityParamCount; ++p)
        EXPECT_NEAR(s.params[size_t(p)], singularityPreset(kQuietPreset)[size_t(p)], 0.01f) << "parameter " << p;
}

TEST(SingularityScene, ResetForgetsTheDropAndRestsTheCamera) {
    SceneRun run;
    run.step(1.0f);
    run.seconds(2);
    run.scene.reset();
    const SingularityState& s = run.scene.state();
    EXPECT_EQ(s.params, singularityPreset(kQuietPreset));
    EXPECT_EQ(s.dropWeight, 0.0f);
    EXPECT_GE(s.dropTime, 1e8f);
    EXPECT_EQ(s.distance.value, 26.0f);
    EXPECT_EQ(s.distance.velocity, 0.0f);
    EXPECT_EQ(s.elevation.value, 0.16f);
    EXPECT_EQ(s.kick, 0.0f);
    EXPECT_EQ(s.flash, 0.0f);
    EXPECT_EQ(s.shockStrength, 0.0f);
}

TEST(SingularityScene, TheLensSitsOnTheHoleWithTheRingOutsideTheShadow) {
    SceneRun run;
    run.seconds(3);
    const float aspect = 16.0f / 9.0f;
    const SingularityLens lens = run.scene.lens(aspect);
    EXPECT_NEAR(lens.centreX, 0.5f, 1e-4f);
    EXPECT_NEAR(lens.centreY, 0.5f, 1e-4f);
    const float distance = run.scene.state().distance.value;
    EXPECT_NEAR(lens.worldToPicture, 1 / (2 * distance * std::tan(21.0f * 3.14159265f / 180)), 1e-6f);
    // The shadow's edge (R × share) lies just inside the ring.
    EXPECT_NEAR(lens.einsteinRadius * lens.shadowShare, 0.93f * lens.ringRadius, 1e-6f);
    EXPECT_NEAR(std::hypot(lens.brightX, lens.brightY), 1.0f, 1e-4f);
    // The flow layers: B is half a cycle after A, and the share of B is 1 when A resets.
    const std::array<float, 3> flow = run.scene.flowPhases();
    EXPECT_NEAR(std::fmod(flow[1] - flow[0] + 4.0f, 4.0f), 2.0f, 1e-3f);
    EXPECT_GE(flow[2], 0.0f);
    EXPECT_LE(flow[2], 1.0f);
}

}  // namespace
