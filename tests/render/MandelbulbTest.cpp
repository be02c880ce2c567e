// The living Mandelbulb's CPU part with scripted analysis frames and a fixed frame time: drops, the
// shot director, the power's floor, the camera's springs and the push-out from the skin.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/AnalysisFrame.h"
#include "render/modes/Mandelbulb.h"

namespace {

// Every run advances by exactly this step, so seconds(s) runs round(s × 60) frames, e.g. 0.95 s
// gives 57 frames and 2.9 s gives 174.
constexpr float kDt = 1.0f / 60;

// Music with the given section values; nothing else happens unless a case sets it.
AnalysisFrame music(float buildUp, float calm) {
    // Level and bands sit mid-range and the section is marked active; fields not set here keep
    // their defaults, so no drop or impact happens unless a case adds one.
    AnalysisFrame frame;
    frame.silent = false;
    frame.level = 0.4f;
    frame.bass = 0.4f;
    frame.mids = 0.4f;
    frame.highs = 0.3f;
    frame.section.active = true;
    frame.section.buildUp = buildUp;
    frame.section.calm = calm;
    return frame;
}

// Holds a bulb and its own clock; time grows by kDt after each update, so the bulb always sees
// time rising in even steps.
struct BulbRun {
    Mandelbulb bulb;
    double time = 0;
    float zoom = 1;

    // The input keeps the address of the caller's frame, which lives through the update call that
    // reads it.
    void frame(const AnalysisFrame& analysis) {
        MandelbulbInput input;
        input.analysis = &analysis;
        input.dt = kDt;
        input.time = time;
        input.zoom = zoom;
        bulb.update(input);
        time += kDt;
    }
    // The frame count is lround(s / kDt), so a fraction of a frame is rounded to the nearest whole
    // frame.
    void seconds(float s, const AnalysisFrame& analysis) {
        for (int i = 0; i < int(std::lround(s / kDt)); ++i) frame(analysis);
    }
    // Takes the frame by value, so setting impactNow marks only this one frame as the drop and
    // leaves the caller's frame unchanged.
    void drop(AnalysisFrame analysis) {
        analysis.section.impactNow = 1;
        frame(analysis);
    }
    // The distance estimate at the eye, measured in fractal space and scaled to world units; it is
    // 0 inside the bulb and grows outside it.
    float clearance() const {
        return bulbDistance(bulb.eyeInFractal(), bulb.shape(), kBulbProbeIterations) * kBulbWorldScale;
    }
};

// The expected power: base 8, a swing of 1.4 sin(phase), the drop offset and a mids term around
// 0.4, floored at 2.5. Example: phase 0, offset −3.4 and mids 0 give 8 − 3.4 − 0.14 = 4.46.
float powerTarget(const MandelbulbState& s, float mids) {
    return std::max(2.5f, 8.0f + 1.4f * std::sin(s.phase) + s.powerOffset + 0.35f * (mids - 0.4f));
}

// After six seconds of groove, four drops in a row each switch to shot 4 and set a power offset
// between 1.6 and 3.4 in size, its sign flipping from one drop to the next.
TEST(Mandelbulb, ADropTakesShotFourForFourSecondsAndThrowsThePowerAgainstTheLastChange) {
    BulbRun run;
    const AnalysisFrame groove = music(0, 0.2f);
    run.seconds(6, groove);
    float previous = 0;
    for (int drop = 0; drop < 4; ++drop) {
        run.drop(groove);
        // s is a reference into the bulb's state, so after each later run.seconds call its fields
        // show the updated values.
        const MandelbulbState& s = run.bulb.state();
        EXPECT_EQ(s.shot, 4);
        // The 0.999 factor leaves room for float rounding at the lower bound of 1.6.
        EXPECT_GE(std::fabs(s.powerOffset), 1.6f * 0.999f) << drop;
        EXPECT_LE(std::fabs(s.powerOffset), 3.4f) << drop;
        // Opposite to the previous offset; positive when the previous was not positive.
        EXPECT_EQ(s.powerOffset > 0, !(previous > 0)) << drop;
        previous = s.powerOffset;

        // The first second springs with ω 5 and brings the power close to its new target.
        const float start = s.power.value;
        run.seconds(0.95f, groove);
        EXPECT_EQ(s.powerOmega, 5.0f);
        const float target = powerTarget(s, groove.mids);
        // Within 0.95 s the power must have covered over 90% of the way from start to target.
        EXPECT_LT(std::fabs(s.power.value - target), 0.1f * std::fabs(target - start)) << drop;
        run.seconds(0.1f, groove);
        // At 1.05 s after the drop the spring has slowed to ω 0.8.
        EXPECT_EQ(s.powerOmega, 0.8f);

        // 0.95 + 0.1 + 2.9 = 3.95 s after the drop the shot is still 4; 0.1 s more gives 4.05 s
        // and shot 1.
        run.seconds(2.9f, groove);
        EXPECT_EQ(s.shot, 4) << "still within 4 s of the drop";
        run.seconds(0.1f, groove);
        EXPECT_EQ(s.shot, 1) << "the orbit shot follows the drop shot";
        // Two more seconds, so each next drop comes 6.05 s after the last.
        run.seconds(2, groove);
    }
}

// Forty drops with zero mids and posSlow 1, each followed by 150 frames (2.5 s); the lowest power
// seen must stay at the floor of 2.5 or above.
TEST(Mandelbulb, ThePowerNeverFallsBelowItsFloor) {
    BulbRun run;
    AnalysisFrame low = music(0, 0.2f);
    low.mids = 0;
    low.section.posSlow = 1;
    float lowest = 100;
    for (int i = 0; i < 40; ++i) {
        run.drop(low);
        for (int f = 0; f < 150; ++f) {
            run.frame(low);
            lowest = std::min(lowest, run.bulb.state().power.value);
        }
    }
    EXPECT_GE(lowest, 2.5f);
}

TEST(Mandelbulb, BuildUpAndCalmChooseTheShot) {
    struct Case {
        float buildUp, calm;
        bool active;
        int shot;
    };
    // A build-up of 0.6 gives shot 3 even at calm 0.9; calm 0.9 alone gives shot 0, 0.3 with 0.5
    // gives shot 1, and an inactive section gives shot 0.
    const Case cases[] = {{0.6f, 0.2f, true, 3},
                          {0.6f, 0.9f, true, 3},
                          {0.0f, 0.9f, true, 0},
                          {0.3f, 0.5f, true, 1},
                          {0.0f, 0.2f, false, 0}};
    for (const Case& c : cases) {
        BulbRun run;
        AnalysisFrame frame = music(c.buildUp, c.calm);
        frame.section.active = c.active;
        run.bulb.reset();
        run.seconds(1, music(0, 0.2f));  // leave the opening shot
        run.seconds(30, frame);
        EXPECT_EQ(run.bulb.state().shot, c.shot) << c.buildUp << " " << c.calm << " " << c.active;
    }
}

// Over 300 s of groove, every switch away from orbit shot 1 or 2 goes to the other orbit shot and
// comes once the old shot's duration has passed, within two frames.
TEST(Mandelbulb, OrbitShotsAlternateWithDurationsOfSixteenToTwentyEightSeconds) {
    BulbRun run;
    const AnalysisFrame groove = music(0, 0.2f);
    std::vector<float> durations;
    int shot = run.bulb.state().shot;
    // The duration read when a shot starts is what that shot's age is later compared against.
    float lastDuration = run.bulb.state().shotDuration;
    float shotAge = 0;
    for (int i = 0; i < int(300 / kDt); ++i) {
        run.frame(groove);
        shotAge += kDt;
        const MandelbulbState& s = run.bulb.state();
        if (s.shot == shot) continue;
        if (shot == 1 || shot == 2) {
            EXPECT_EQ(s.shot, shot == 1 ? 2 : 1);
            EXPECT_NEAR(shotAge, lastDuration, 2 * kDt) << "a shot ends when its duration has passed";
        }
        // Records the duration of every new shot, orbit or not; at least ten must lie in [16, 28]
        // and span more than 2 s.
        durations.push_back(s.shotDuration);
        shot = s.shot;
        lastDuration = s.shotDuration;
        shotAge = 0;
    }
    ASSERT_GE(durations.size(), 10u);
    for (float d : durations) {
        EXPECT_GE(d, 16.0f);
        EXPECT_LE(d, 28.0f);
    }
    EXPECT_GT(
        *std::max_element(durations.begin(), durations.end()) - *std::min_element(durations.begin(), durations.end()),
        2.0f)
        << "durations are drawn, not fixed";
}

// For zooms 1 and 4 and three build-up levels, 25 s of rising music must end in shot 3, with the
// eye never closer than 0.12 to the skin.
TEST(Mandelbulb, TheBuildUpDiveHoversOverTheSkinWithoutEnteringIt) {
    for (float zoom : {1.0f, 4.0f}) {
        for (float buildUp : {0.4f, 0.7f, 1.0f}) {
            BulbRun run;
            run.zoom = zoom;
            const AnalysisFrame rising = music(buildUp, 0.2f);
            float nearest = 100;
            for (int i = 0; i < int(25 / kDt); ++i) {
                run.frame(rising);
                nearest = std::min(nearest, run.clearance());
                ASSERT_GE(run.clearance(), 0.12f) << "zoom " << zoom << " build-up " << buildUp << " frame " << i;
            }
            const MandelbulbState& s = run.bulb.state();
            ASSERT_EQ(s.shot, 3);
            // The spring aims (1.4 − b̄) × 0.35 / zoom above the probed surface; the push-out may
            // only lift the camera further.
            const float above = s.distance.value - s.surfaceRadius;
            // Example: build-up 1.0 at zoom 4 aims (1.4 − 1.0) × 0.35 / 4 = 0.035 above the
            // surface; the test allows 0.02 below to 0.35 above that.
            const float aim = (1.4f - s.buildUp) * 0.35f / zoom;
            EXPECT_GE(above, aim - 0.02f) << "zoom " << zoom << " build-up " << buildUp;
            EXPECT_LT(above, aim + 0.35f) << "zoom " << zoom << " build-up " << buildUp;
            EXPECT_LT(s.surfaceRadius, 3.57f) << "the probe finds the skin";
            // Example: build-up 0.7 needs a Julia share above 0.5 × 0.55 × 0.7 = 0.1925.
            EXPECT_GT(s.juliaShare.value, 0.5f * 0.55f * buildUp) << "the bulb bends towards its Julia set";
        }
    }
}

// Thirty seconds of calm music keep shot 0; the distance, starting at 17, must never dip under 13
// and ends within 0.05 of it, and the pitch never goes below 0.35.
TEST(Mandelbulb, TheCameraSpringsFromRestWithoutOvershoot) {
    BulbRun run;
    const AnalysisFrame calm = music(0, 0.9f);
    float nearest = 100, lowestPitch = 100;
    for (int i = 0; i < int(30 / kDt); ++i) {
        run.frame(calm);
        nearest = std::min(nearest, run.bulb.state().distance.value);
        lowestPitch = std::min(lowestPitch, run.bulb.state().pitch.value);
    }
    EXPECT_EQ(run.bulb.state().shot, 0);
    EXPECT_GE(nearest, 13.0f);  // from 17 towards the wide shot's 13
    EXPECT_NEAR(run.bulb.state().distance.value, 13.0f, 0.05f);
    EXPECT_GE(lowestPitch, 0.35f - 1e-4f);
}

// After a build-up and a drop, reset must give back shot 0, distance 17 at rest, power 8, no Julia
// share, no offset and a sinceDrop of 1000.
TEST(Mandelbulb, ResetReturnsToTheOpeningShot) {
    BulbRun run;
    run.seconds(3, music(0.8f, 0.2f));
    run.drop(music(0, 0.2f));
    run.bulb.reset();
    const MandelbulbState& s = run.bulb.state();
    EXPECT_EQ(s.shot, 0);
    EXPECT_EQ(s.shotTime, 0.0f);
    EXPECT_EQ(s.distance.value, 17.0f);
    EXPECT_EQ(s.distance.velocity, 0.0f);
    EXPECT_EQ(s.power.value, 8.0f);
    EXPECT_EQ(s.juliaShare.value, 0.0f);
    EXPECT_EQ(s.powerOffset, 0.0f);
    EXPECT_EQ(s.sinceDrop, 1000.0f);
}

// Estimates at the origin, on the z axis and at a tiny x must be finite and not negative; a point
// near the centre reads 0 and z = 3 more than 1.
TEST(MandelbulbEstimate, StaysFiniteAtTheOriginAndOnTheAxis) {
    const BulbShape shape;
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 0, 1e-8f}, Vec3{0, 0, -1.3f}, Vec3{0, 0, 2.5f}, Vec3{1e-30f, 0, 0}}) {
        const float d = bulbDistance(p, shape, 7);
        EXPECT_TRUE(std::isfinite(d)) << p.x << " " << p.y << " " << p.z;
        EXPECT_GE(d, 0.0f);
    }
    EXPECT_EQ(bulbDistance(Vec3{0.1f, 0.1f, 0.1f}, shape, 7), 0.0f) << "inside";
    EXPECT_GT(bulbDistance(Vec3{0, 0, 3}, shape, 7), 1.0f) << "far outside";
}

}  // namespace
