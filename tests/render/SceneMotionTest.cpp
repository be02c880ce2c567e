// The scene modes' shared motion helpers: the damped spring settles without overshoot at damping
// ratio 1, rings below it, stays stable on long frames; the generator follows the published sequence.
#include <cmath>

#include <gtest/gtest.h>

#include "render/modes/DampedSpring.h"
#include "render/modes/Lcg32.h"

namespace {

TEST(DampedSpring, CriticallyDampedFromRestNeverOvershootsAndSettles) {
    for (float dt : {0.0f, 1.0f / 240, 1.0f / 60, 0.1f, 0.5f}) {
        DampedSpring s;
        s.reset(0);
        float time = 0;
        for (int i = 0; i < 2000 && time < 8; ++i) {
            s.step(1.0f, 2.2f, dt);
            time += dt;
            ASSERT_LE(s.value, 1.0f) << "dt " << dt;
            ASSERT_GE(s.value, 0.0f) << "dt " << dt;
        }
        if (dt > 0)
            EXPECT_NEAR(s.value, 1.0f, 1e-3f) << "dt " << dt;
        else
            EXPECT_EQ(s.value, 0.0f);  // no time, no motion
    }
}

TEST(DampedSpring, LightDampingOvershootsThenSettles) {
    DampedSpring s;
    s.reset(0.5f);
    s.velocity = 2.2f;  // a kick, as a drop gives the flower
    float peak = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        s.step(0.8f, 2.2f, 1.0f / 60, 0.35f);
        peak = std::max(peak, s.value);
    }
    EXPECT_GT(peak, 1.0f);
    EXPECT_NEAR(s.value, 0.8f, 0.02f);
}

TEST(DampedSpring, SubStepsKeepAStiffSpringStableOnALongFrame) {
    // One 0.1-s step at omega 30 would explode without sub-steps (omega h = 3).
    DampedSpring s;
    s.reset(0);
    for (int i = 0; i < 20; ++i) s.step(1.0f, 30.0f, 0.1f);
    EXPECT_NEAR(s.value, 1.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(s.velocity));
}

TEST(Lcg32, FollowsTheQuickGeneratorSequence) {
    // From state 0 the multiplier 1664525 and increment 1013904223 give 0x3C6EF35F, 0x47502932, ...
    Lcg32 random{0};
    EXPECT_FLOAT_EQ(random.next(), static_cast<float>(0x3C6EF35Fu >> 8) / 16777216.0f);
    EXPECT_EQ(random.state, 0x3C6EF35Fu);
    random.next();
    EXPECT_EQ(random.state, 0x47502932u);
    for (int i = 0; i < 10000; ++i) {
        const float u = random.next();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

}  // namespace
