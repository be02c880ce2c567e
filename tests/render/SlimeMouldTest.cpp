// The slime mould's CPU side: agent counts per density, the trail size from the aspect, the clamped
// step, and the block, deposit, decay and flash values of a frame.
#include <cmath>

#include <gtest/gtest.h>

#include "render/modes/SlimeMouldParams.h"

namespace {

TEST(SlimeMouldParams, AgentCountFollowsDensityWithinItsBounds) {
    struct Case {
        float density;
        int agents;
    };
    for (const Case& c :
         {Case{0, 250000}, Case{1, 1024000}, Case{0.5f, 637000}, Case{2, 1048576}, Case{-1, 1000}, Case{NAN, 250000}})
        EXPECT_EQ(slimeAgentCount(c.density), c.agents) << c.density;
}

TEST(SlimeMouldParams, TrailWidthComesFromTheAspect) {
    EXPECT_EQ(trailWidth(16.0f / 9.0f), 960);
    EXPECT_EQ(trailWidth(683.0f / 384.0f), 960);  // not 961 or 963 as a scaled scene's rounding would give
    EXPECT_EQ(trailWidth(21.0f / 9.0f), 1260);
    EXPECT_EQ(trailWidth(0.01f), 16);
    EXPECT_EQ(trailWidth(0), 16);
}

TEST(SlimeMouldParams, LongFramesAdvanceByAtMostAFiftiethOfASecond) {
    SlimeMouldState state;
    SlimeStep step;
    step.dt = 0.2f;
    step.agents = 250000;
    step.trailWidth = 960;
    const SlimeFrame frame = advanceSlimeMould(state, step);
    EXPECT_FLOAT_EQ(frame.block.uSim.x, 0.05f);
    EXPECT_FLOAT_EQ(state.time, 0.05f);
    step.dt = 0;
    const SlimeFrame still = advanceSlimeMould(state, step);
    EXPECT_EQ(still.block.uSim.x, 0.0f);
    EXPECT_EQ(still.block.uSimParams.w, 0.0f);  // no step
    EXPECT_EQ(still.deposit, 0.0f);
    EXPECT_EQ(still.diffuse.z, 1.0f);  // no decay
    EXPECT_FLOAT_EQ(state.time, 0.05f);
}

TEST(SlimeMouldParams, FrameValuesFollowTheMusic) {
    SlimeMouldState state;
    SlimeStep step;
    step.dt = 1.0f / 60;
    step.agents = 1036800;  // two agents per texel of a 960 × 540 trail
    step.trailWidth = 960;
    step.restart = true;
    step.music = {0.5f, 1.0f, 0.5f, 1.0f, 1.0f, true, 0.96f};
    const SlimeFrame f = advanceSlimeMould(state, step);
    EXPECT_EQ(f.block.uSimCounts.x, 1036800);
    EXPECT_EQ(f.block.uSimCounts.z, 1);
    EXPECT_FLOAT_EQ(f.block.uSim.z, 0.08f + 0.6f);
    EXPECT_FLOAT_EQ(f.block.uSimParams.x, 0.73f);
    EXPECT_FLOAT_EQ(f.block.uSimParams.y, 0.625f);
    EXPECT_FLOAT_EQ(f.block.uSimParams.z, 15.0f);
    EXPECT_FLOAT_EQ(f.block.uSimParams.w, std::min(4.0f, (0.7f + 0.75f + 1.2f) * 1.0f));
    EXPECT_FLOAT_EQ(f.block.uSimParams2.x, 960);
    EXPECT_FLOAT_EQ(f.block.uSimParams2.y, 540);
    EXPECT_FLOAT_EQ(f.block.uSimParams2.z, 0.7f);
    EXPECT_FLOAT_EQ(f.block.uSimParams2.w, 0.35f);  // the drop flash shakes agents loose
    EXPECT_NEAR(f.deposit, 0.5f, 1e-6f);            // 60 dt / 2 agents per texel
    EXPECT_NEAR(f.diffuse.z, std::exp(-(1.0f / 60) / 0.225f), 1e-6f);
    EXPECT_FLOAT_EQ(f.display.y, 1.0f + 0.96f);  // beat flash 0.4 + 0.6 bass, plus the drop flash

    // Without a beat the flash fades; few agents deposit at most ten times a full frame's amount.
    step.restart = false;
    step.agents = 1000;
    step.music = {0, 0, 0, 0, 0, false, 0.5f};
    const SlimeFrame g = advanceSlimeMould(state, step);
    EXPECT_EQ(g.block.uSimCounts.z, 0);
    EXPECT_NE(g.block.uSimCounts.w, f.block.uSimCounts.w);  // a new seed each frame
    EXPECT_FLOAT_EQ(g.block.uSim.z, 0.08f);
    EXPECT_FLOAT_EQ(g.block.uSimParams2.w, 0);
    EXPECT_NEAR(g.deposit, 10.0f, 1e-5f);
    EXPECT_NEAR(g.display.y, std::exp(-4.0f / 60) + 0.5f, 1e-6f);
}

}  // namespace
