// Beat tracker, tempo and the section follower's machine with hand-made inputs at a fixed frame time.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/BeatTracker.h"
#include "analysis/SectionFollower.h"

namespace {

// The float frame time is what the section follower and machine take; summed frame by frame it
// drifts from exact multiples of 1/60 s, which the tolerances below allow for.
constexpr float kDt = 1.0f / 60.0f;
constexpr double kFrameSeconds = 1.0 / 60.0;  // what the frame loop hands the beat tracker

// Two bands: one in the kick range (60 Hz), one above it.
class BeatTrackerTest : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<float> centres = {60.0f, 1000.0f};
        tracker.configure(centres);
    }
    // One frame: a kick frame jumps the low band to 1, other frames hold 0.3.
    BeatResult frame(bool kick) {
        const std::vector<float> values = {kick ? 1.0f : 0.3f, 0.5f};
        return tracker.update(values, kFrameSeconds);
    }
    BeatTracker tracker;
};

// A kick every 30 frames is one beat per 0.5 s, so 120 BPM; 180 frames hold six beats, at frames
// 0, 30, ..., 150. The tempo must read 0 through the fourth beat and 120 from the frame of the
// fifth, when four intervals exist.
TEST_F(BeatTrackerTest, TempoAppearsOnTheFifthBeat) {
    int beats = 0;
    for (int f = 0; f < 30 * 6; ++f) {
        const BeatResult r = frame(f % 30 == 0);
        if (r.beat) ++beats;
        if (beats <= 4) {
            EXPECT_EQ(r.bpm, 0.0f) << "beat " << beats;
        } else {
            EXPECT_NEAR(r.bpm, 120.0f, 0.5f) << "beat " << beats;
        }
        if (r.beat) {
            // The pulse is checked only on beat frames, where it must start near its top.
            EXPECT_GT(r.pulse, 0.9f);
        }
    }
    EXPECT_EQ(beats, 6);
}

TEST_F(BeatTrackerTest, BeatsCloserThanAQuarterSecondAreIgnored) {
    int beats = 0;
    // The gap from 30 to 45 is exactly 0.25 s and must be dropped as well, so the beats are 0, 30
    // and 80; 80 is measured from 30, 0.83 s later, not from the dropped 45.
    for (int f = 0; f < 120; ++f) beats += frame(f == 0 || f == 30 || f == 45 || f == 80).beat;  // 45: 0.25 s after 30
    EXPECT_EQ(beats, 3);
}

TEST_F(BeatTrackerTest, IntervalBoundsHoldExactlyForSummedFrameTimes) {
    struct Case {
        int framesApart;
        float bpm;  // 0: the interval is not strictly inside (0.3 s, 1.5 s) and never counts
    };
    // The frame time as a double and as the float a caller may hand over (0.016666668 s).
    for (const double dt : {kFrameSeconds, double(kDt)}) {
        // 18 and 90 frames are exactly 0.3 s and 1.5 s, the excluded bounds, so no tempo. 19
        // frames is 0.3167 s, or 3600/19 ≈ 189.5 BPM, and 89 frames is 3600/89 ≈ 40.4 BPM. Both
        // frame times are tried because summing either one can land a hair above or below a bound.
        for (const Case c : {Case{18, 0.0f}, Case{19, 3600.0f / 19}, Case{90, 0.0f}, Case{89, 3600.0f / 89}}) {
            SCOPED_TRACE(testing::Message() << c.framesApart << " frames of " << dt << " s");
            BeatTracker fresh;
            fresh.configure(std::vector<float>{60.0f, 1000.0f});
            BeatResult r;
            int beats = 0;
            for (int f = 0; f < c.framesApart * 8; ++f) {
                r = fresh.update(std::vector<float>{f % c.framesApart == 0 ? 1.0f : 0.3f, 0.5f}, dt);
                beats += r.beat;
            }
            // Beats fall at f = 0, n, ..., 7n, so eight beats and seven intervals; the beats count
            // even when their interval is refused for the tempo.
            EXPECT_EQ(beats, 8);
            EXPECT_NEAR(r.bpm, c.bpm, 0.01f);
        }
    }
}

// The last kick is at frame 150 and the first loop ends at 179, so 29 frames have passed. 209 more
// make 238 frames (3.97 s) and the tempo is still held; three more make 241 frames (4.02 s) and it
// must be 0.
TEST_F(BeatTrackerTest, TempoIsForgottenAfterFourSecondsWithoutBeat) {
    for (int f = 0; f < 30 * 6; ++f) frame(f % 30 == 0);
    BeatResult r;
    for (int f = 0; f < 60 * 4 - 31; ++f) r = frame(false);
    EXPECT_GT(r.bpm, 100.0f);
    for (int f = 0; f < 3; ++f) r = frame(false);
    EXPECT_EQ(r.bpm, 0.0f);
}

TEST(SectionFollower, SilenceIsQuietAndCalm) {
    SectionFollower follower;
    const std::vector<float> silent(96, 0.0f);
    SectionValues v;
    // 300 frames at kDt are five seconds of silence across 96 bands.
    for (int f = 0; f < 300; ++f) v = follower.update(silent, false, false, kDt);
    EXPECT_EQ(v.section, SectionState::Quiet);
    EXPECT_FLOAT_EQ(v.calm, 1.0f);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.impactNow, 0.0f);
}

TEST(SectionFollower, OneBandHasNoOnsets) {
    SectionFollower follower;
    SectionValues v;
    for (int f = 0; f < 120; ++f) {
        // A single band jumping between 0.1 and 0.9 every frame must still give no onset values
        // and no active state.
        const std::vector<float> one = {f % 2 ? 0.9f : 0.1f};
        v = follower.update(one, false, true, kDt);
    }
    EXPECT_EQ(v.onsetStrength, 0.0f);
    EXPECT_EQ(v.lowOnsets, 0.0f);
    EXPECT_EQ(v.highOnsets, 0.0f);
    EXPECT_FALSE(v.active);
}

TEST(SectionFollower, BadFrameTimesAndInputsAreHarmless) {
    SectionFollower follower;
    std::vector<float> inputs(32, 0.5f);
    inputs[3] = std::numeric_limits<float>::quiet_NaN();
    inputs[4] = -1.0f;
    // An infinite frame time must add no time at all. The reference is only read before the next
    // update, and the later checks go through values().
    const SectionValues& v = follower.update(inputs, false, true, std::numeric_limits<float>::infinity());
    EXPECT_EQ(v.sectionTime, 0.0f);
    follower.update(inputs, false, true, 5.0f);  // clamped to 0.1 s
    EXPECT_NEAR(follower.values().sectionTime, 0.1f, 1e-6f);
    EXPECT_TRUE(std::isfinite(follower.values().relativeEnergy));
}

// Values for the machine alone.
SectionValues activeValues(float calm, float relativeEnergy = 0.5f) {
    SectionValues v;
    v.active = true;
    v.calm = calm;
    v.relativeEnergy = relativeEnergy;
    v.posSlow = 0.5f;
    return v;
}

// Steps until the section changes; returns the time it took (or −1 after `limit` seconds).
float secondsUntilChange(SectionMachine& machine, const SectionValues& v, float limit = 20.0f) {
    // The time is summed in steps of kDt and returned from the first step whose section differs
    // from the starting one.
    const SectionState start = machine.section;
    for (float t = kDt; t < limit; t += kDt) {
        machine.step(v, kDt);
        if (machine.section != start) return t;
    }
    return -1.0f;
}

TEST(SectionMachine, KeepsMinimumStayPlusCandidateTime) {
    struct Case {
        SectionState from;
        SectionValues values;
        SectionState to;
        float seconds;  // minimum stay + 0.7 s
    };
    // Calm 0.3 takes Quiet to Groove and calm 0.9 takes Groove to Quiet. From Drop, relative
    // energy 0.7 leads to Peak and 0.5 to Groove; Peak falls to Groove at 0.3.
    const Case cases[] = {
        {SectionState::Quiet, activeValues(0.3f), SectionState::Groove, 3.0f + 0.7f},
        {SectionState::Groove, activeValues(0.9f), SectionState::Quiet, 2.5f + 0.7f},
        {SectionState::Drop, activeValues(0.3f, 0.7f), SectionState::Peak, 1.2f + 0.7f},
        {SectionState::Drop, activeValues(0.3f, 0.5f), SectionState::Groove, 1.2f + 0.7f},
        {SectionState::Peak, activeValues(0.3f, 0.3f), SectionState::Groove, 4.0f + 0.7f},
    };
    for (const Case& c : cases) {
        SectionMachine machine;
        machine.section = c.from;
        // 2.5 frames of tolerance cover the step granularity and the float sum in
        // secondsUntilChange.
        EXPECT_NEAR(secondsUntilChange(machine, c.values), c.seconds, 2.5f * kDt) << static_cast<int>(c.from);
        EXPECT_EQ(machine.section, c.to);
        // previous must hold the section that was left.
        EXPECT_EQ(machine.previous, c.from);
    }
}

TEST(SectionMachine, BuildUpWaitsAtMostOneAndAHalfSeconds) {
    SectionMachine machine;
    machine.section = SectionState::Peak;
    SectionValues v = activeValues(0.3f);
    v.buildUp = 0.6f;
    // With a build-up, Peak leaves after 1.5 s plus the 0.7 s instead of its 4.0 s stay.
    EXPECT_NEAR(secondsUntilChange(machine, v), 1.5f + 0.7f, 2.5f * kDt);
    EXPECT_EQ(machine.section, SectionState::BuildUp);
}

TEST(SectionMachine, DropAtOnceAndSilenceAfterTheStay) {
    SectionMachine machine;
    machine.section = SectionState::Groove;
    SectionValues impact = activeValues(0.3f);
    impact.impactNow = 0.8f;
    // An impact switches on this very step, with no candidate wait, and resets the section time to
    // 0.
    machine.step(impact, kDt);
    EXPECT_EQ(machine.section, SectionState::Drop);
    EXPECT_EQ(machine.time, 0.0f);
    SectionValues silence;  // not active
    // Inactive values end Drop after its 1.2 s minimum stay, with no 0.7 s candidate time added.
    EXPECT_NEAR(secondsUntilChange(machine, silence), 1.2f, 2.0f * kDt);
    EXPECT_EQ(machine.section, SectionState::Quiet);
}

}  // namespace
