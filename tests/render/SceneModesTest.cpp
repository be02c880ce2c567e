// The scene modes' CPU directors with scripted analysis frames and fixed steps: tunnel gates and
// rings, the terrain's springs, the rain pond's drops and the light bloom's opening.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/modes/LightBloom.h"
#include "render/modes/RainPond.h"
#include "render/modes/Terrain.h"
#include "render/modes/Tunnel.h"

namespace {

// An analysis frame with music playing and no events unless a test sets them.
struct Scripted {
    // 64 bands at 0.5. A test that edits bands assigns them to analysis.bands again afterwards, as
    // the tunnel band test does.
    std::vector<float> bands = std::vector<float>(64, 0.5f);
    AnalysisFrame analysis;
    // frame.analysis points into this same object, so each test keeps its Scripted in one place
    // for its whole run.
    SceneFrame frame;

    Scripted() {
        analysis.level = 0.4f;
        analysis.bass = analysis.mids = analysis.highs = 0.4f;
        analysis.silent = false;
        analysis.bpm = 120;
        analysis.section.active = true;
        analysis.section.calm = 0.3f;
        analysis.bands = bands;
        frame.analysis = &analysis;
        frame.aspect = 16.0f / 9.0f;
        frame.height = 360;
    }
    // Clears only the events (beat, beat pulse and impact). Level, bands and build-up stay as the
    // test left them.
    void clearEvents() {
        analysis.beat = false;
        analysis.beatPulse = 0;
        analysis.section.impactNow = 0;
    }
    // Advances the clock by dt and returns the frame.
    const SceneFrame& step(float dt) {
        // frame.time starts from SceneFrame's default value. Tests that need a jump in time add to
        // frame.time directly before stepping.
        frame.dt = dt;
        frame.time += dt;
        return frame;
    }
};

// =====================================================================================
// Tunnel
// =====================================================================================

TEST(Tunnel, aNinthGateReplacesTheOldestAndGatesAreFreedBehindTheCamera) {
    Scripted s;
    Tunnel tunnel;
    tunnel.restart();
    s.analysis.beat = true;
    s.analysis.beatPulse = 0.5f;
    // A beat on every frame fills every gate slot in kTunnelGates frames. Each gate gets strength
    // min(1, 0.5 + 0.6 × 0.5) = 0.8.
    for (int i = 0; i < kTunnelGates; ++i) tunnel.frame(s.step(0.05f));
    std::vector<double> created;
    for (const TunnelGate& g : tunnel.gates()) {
        EXPECT_FLOAT_EQ(g.strength, std::min(1.0f, 0.5f + 0.6f * 0.5f));
        created.push_back(g.createdAt);
    }
    // The gate with the smallest creation time is the one the next beat must overwrite.
    const double oldest = *std::min_element(created.begin(), created.end());

    // One more beat frame: exactly one slot may get a new createdAt, that slot must have held the
    // oldest gate, and the new gate starts at z = −80.
    tunnel.frame(s.step(0.05f));
    int replaced = 0;
    for (size_t i = 0; i < created.size(); ++i) {
        const TunnelGate& g = tunnel.gates()[i];
        if (g.createdAt != created[i]) {
            ++replaced;
            EXPECT_EQ(created[i], oldest);
            EXPECT_DOUBLE_EQ(tunnel.gateZ(g), -80.0);
        }
    }
    EXPECT_EQ(replaced, 1);

    // Without beats the gates travel towards the camera and are freed once past z = 7.
    s.clearEvents();
    bool sawNearGate = false;
    // 600 frames of 0.05 s are 30 s without beats. No live gate may ever be seen beyond z = 7, and
    // at least one must pass z = 0 on its way out.
    for (int i = 0; i < 600; ++i) {
        tunnel.frame(s.step(0.05f));
        for (const TunnelGate& g : tunnel.gates()) {
            if (g.strength <= 0) continue;
            EXPECT_LE(tunnel.gateZ(g), 7.0);
            sawNearGate = sawNearGate || tunnel.gateZ(g) > 0;
        }
    }
    EXPECT_TRUE(sawNearGate);
    // After 30 s every gate has been freed, which shows as a non-positive strength.
    for (const TunnelGate& g : tunnel.gates()) EXPECT_LE(g.strength, 0.0f);
}

TEST(Tunnel, anImpactMakesAFullGateAndEnteringClearsThem) {
    Scripted s;
    Tunnel tunnel;
    tunnel.restart();
    // An impact of 0.8 with no beat must still create exactly one gate, at full strength 1 rather
    // than 0.8.
    s.analysis.section.impactNow = 0.8f;
    tunnel.frame(s.step(0.02f));
    int alive = 0;
    for (const TunnelGate& g : tunnel.gates())
        if (g.strength > 0) {
            ++alive;
            EXPECT_EQ(g.strength, 1.0f);
        }
    EXPECT_EQ(alive, 1);
    // The gate lights the ring nearest to z = −80.
    float brightest = 0;
    for (const TunnelRing& r : tunnel.rings()) brightest = std::max(brightest, r.gateLight);
    EXPECT_GT(brightest, 0.4f);
    // restart must clear the impact gate and leave the field of view at 55°.
    tunnel.restart();
    for (const TunnelGate& g : tunnel.gates()) EXPECT_LE(g.strength, 0.0f);
    EXPECT_FLOAT_EQ(tunnel.fieldOfViewDegrees(), 55.0f);
}

TEST(Tunnel, ringsReadTheBandsNearBassFarTrebleAndNothingWithoutBands) {
    Scripted s;
    // The lower 32 bands are full and the upper 32 silent. They are assigned to analysis.bands
    // again so the tunnel reads the edited values.
    for (size_t i = 0; i < s.bands.size(); ++i) s.bands[i] = i < 32 ? 1.0f : 0.0f;
    s.analysis.bands = s.bands;
    Tunnel tunnel;
    tunnel.restart();
    tunnel.frame(s.step(0.02f));
    for (const TunnelRing& r : tunnel.rings()) {
        // Full bands give 1 and silent bands give −0.66. Rings between nearness 0.48 and 0.52 sit
        // on the step between both halves, and their value is accepted as it is.
        const float expected = r.nearness > 0.52f ? 1.0f : (r.nearness < 0.48f ? -0.66f : r.spectrum);
        EXPECT_NEAR(r.spectrum, expected, 1e-5f) << "nearness " << r.nearness;
    }

    // Without bands: no spectrum and, without gates, no gate light; only the lobes shape the rings.
    s.analysis.bands = {};
    tunnel.frame(s.step(0.02f));
    for (const TunnelRing& r : tunnel.rings()) {
        EXPECT_EQ(r.spectrum, 0.0f);
        EXPECT_EQ(r.gateLight, 0.0f);
    }
}

TEST(Tunnel, ringsStayTwoUnitsApartOnTheFixedPathAfterHoursOfFlight) {
    Scripted s;
    s.analysis.level = 1;  // the fastest flight
    Tunnel tunnel;
    tunnel.restart();
    // 108 000 frames of 0.1 s are three hours. Travel must exceed 2 × 10⁵ units, so the spacing
    // checks below run far along the path.
    for (int i = 0; i < 3 * 3600 * 10; ++i) tunnel.frame(s.step(0.1f));
    ASSERT_GT(tunnel.travel(), 2.0e5);
    const auto& rings = tunnel.rings();
    for (int i = 0; i + 1 < kTunnelRings; ++i) {
        const TunnelRing& a = rings[size_t(i)];
        const TunnelRing& b = rings[size_t(i + 1)];
        // Where the next ring's z is smaller, the order starts over, so that pair is not a
        // neighbour pair and is skipped.
        if (b.z < a.z) continue;  // the wrap
        EXPECT_NEAR(b.z - a.z, 2.0f, 1e-4f);
        // A spacing of 2 over a nearness span of 88 gives 2/88 ≈ 0.0227 per ring.
        EXPECT_NEAR(b.nearness - a.nearness, 2.0f / 88.0f, 1e-6f);
        // Each centre lies on the path at its coordinate z − travel.
        const V3 c = tunnelPathCentre(double(a.z) - tunnel.travel());
        EXPECT_NEAR(a.centreX, c.x, 2e-3f);
        EXPECT_NEAR(a.centreY, c.y, 2e-3f);
    }
}

// =====================================================================================
// Terrain
// =====================================================================================

TEST(Terrain, springsRestAtOneAnd55DegreesAfterEnteringAndFollowABuildUp) {
    Scripted s;
    Terrain terrain;
    terrain.restart();
    // 120 frames at 60 fps give the springs two seconds to come to rest after restart.
    for (int i = 0; i < 120; ++i) terrain.frame(s.step(1.0f / 60));
    EXPECT_NEAR(terrain.distanceFactor(), 1.0f, 1e-5f);
    EXPECT_NEAR(terrain.fieldOfViewDegrees(), 55.0f, 1e-4f);

    // Ten seconds of full build-up must pull the distance to 0.78 and narrow the view to 0.88 × 55
    // = 48.4°.
    s.analysis.section.buildUp = 1;
    for (int i = 0; i < 60 * 10; ++i) terrain.frame(s.step(1.0f / 60));
    EXPECT_NEAR(terrain.distanceFactor(), 0.78f, 0.01f);
    EXPECT_NEAR(terrain.fieldOfViewDegrees(), 0.88f * 55, 0.3f);

    // restart snaps both values back exactly, with no easing.
    terrain.restart();
    EXPECT_EQ(terrain.distanceFactor(), 1.0f);
    EXPECT_EQ(terrain.fieldOfViewDegrees(), 55.0f);
}

// =====================================================================================
// Rain pond
// =====================================================================================

int liveDrops(const RainPond& pond) {
    // A slot counts as live only while its strength is positive; freed or empty slots hold 0 or
    // less.
    int n = 0;
    for (const PondDrop& d : pond.drops()) n += d.strength > 0 ? 1 : 0;
    return n;
}

TEST(RainPond, silenceGetsNeitherBeatDropsNorDrizzleButTheImpactDrop) {
    Scripted s;
    s.analysis.silent = true;
    s.analysis.highs = 1;
    s.analysis.section.buildUp = 1;
    RainPond pond;
    pond.restart();
    // 300 frames with a beat every tenth frame, full highs and a build-up. Silence must suppress
    // both the beat drops and the drizzle.
    for (int i = 0; i < 300; ++i) {
        s.analysis.beat = i % 10 == 0;
        s.analysis.beatPulse = 1;
        pond.frame(s.step(1.0f / 60));
    }
    EXPECT_EQ(liveDrops(pond), 0);
    EXPECT_EQ(pond.drizzle(), 0.0f);

    s.clearEvents();
    // The impact drop ignores silence. It lands at x 0, z 2.5 with strength 2, independent of the
    // 0.6 impact, and starts at the current frame time.
    s.analysis.section.impactNow = 0.6f;
    pond.frame(s.step(1.0f / 60));
    ASSERT_EQ(liveDrops(pond), 1);
    const PondDrop& d = pond.drops()[0];
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 2.5f);
    EXPECT_FLOAT_EQ(d.strength, 2.0f);
    EXPECT_FLOAT_EQ(d.start, float(s.frame.time));
}

TEST(RainPond, drizzleFallsWithTheMusicAndBeatDropsWrapAroundTheRing) {
    Scripted s;
    RainPond pond;
    pond.restart();
    s.analysis.highs = 0.2f;
    for (int i = 0; i < 60; ++i) pond.frame(s.step(1.0f / 60));
    // Rate (0.4 + 0.36) × 1 × 0.82 = 0.62 per 0.16 s: 3.9 in one second, three whole drops.
    EXPECT_EQ(liveDrops(pond), 3);
    EXPECT_NEAR(pond.drizzle(), 0.9f, 0.02f);

    // Beats alone (dt 0: no drizzle) fill the 22 slots in turn and wrap to the start.
    pond.restart();
    s.analysis.beat = true;
    s.analysis.beatPulse = 0.5f;
    for (int i = 0; i < kPondDrops + 1; ++i) {
        // The clock jumps a whole second before each frame so every beat drop gets its own start;
        // step(0) then adds nothing more.
        s.frame.time += 1;
        pond.frame(s.step(0));
        for (const PondDrop& d : pond.drops())
            if (d.strength > 0) {
                // Every live drop lies within radius 8.5 of the pond centre.
                EXPECT_LE(std::hypot(d.x, d.z), 8.5f);
            }
    }
    // 23 beats into 22 slots: the index wrapped from 21 to 0, wrote slot 0, and now points at slot
    // 1.
    EXPECT_EQ(pond.writeIndex(), 1);
    EXPECT_EQ(liveDrops(pond), kPondDrops);
    EXPECT_FLOAT_EQ(pond.drops()[0].start, float(s.frame.time));  // the 23rd drop took slot 0
    // 0.7 + 0.8 × 0.5 = 1.1.
    EXPECT_FLOAT_EQ(pond.drops()[0].strength, 0.7f + 0.8f * 0.5f);
    pond.restart();
    EXPECT_EQ(liveDrops(pond), 0);
    EXPECT_EQ(pond.writeIndex(), 0);
}

TEST(RainPond, theShaderGetsOnlyTheRingingDropsPackedWithTheirAgeAndFadedStrength) {
    // Each drop is listed as x, z, start and strength, in the order the rain pond checks read d.x,
    // d.z, d.start and d.strength.
    std::array<PondDrop, kPondDrops> drops{};
    drops[1] = {1, 2, 9.0f, 0.5f};     // age 1 s
    drops[4] = {3, 4, 10.5f, 0.8f};    // falls later: not yet
    drops[7] = {5, 6, 5.7f, 1.0f};     // age 4.3 s: its rings have died out
    drops[9] = {7, 8, 10.0f, 2.0f};    // fell this very frame
    drops[12] = {9, 9, 9.5f, 0.0f};    // a free slot
    drops[21] = {-1, -2, 6.0f, 0.3f};  // age 4 s, the last ringing moment is 4.2 s
    // At time 10 a drop is packed only if it has positive strength and an age from 0 to 4.2. Slots
    // 1, 9 and 21 pass.
    const PondWaves waves = livePondWaves(drops, 10.0f);
    ASSERT_EQ(waves.count, 3);
    // Each packed drop is x, z, age and strength × e^(−0.85 × age), in slot order. The drop of age
    // 0 keeps its full 2.
    const float expected[3][4] = {
        {1, 2, 1.0f, 0.5f * std::exp(-0.85f)}, {7, 8, 0.0f, 2.0f}, {-1, -2, 4.0f, 0.3f * std::exp(-0.85f * 4)}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(waves.drops[size_t(4 * i + k)], expected[i][k]) << i << " " << k;
    // Entries from index 12 on, after the three packed drops, must stay zero.
    for (size_t k = 12; k < waves.drops.size(); ++k) EXPECT_EQ(waves.drops[k], 0.0f) << k;
}

// =====================================================================================
// Light bloom
// =====================================================================================

TEST(LightBloom, aDropThrowsItOpenPastItsTargetAndItSettlesBelowTheCap) {
    Scripted s;
    LightBloom bloom;
    bloom.restart();
    EXPECT_EQ(bloom.openness(), 0.2f);
    for (int i = 0; i < 60 * 8; ++i) bloom.frame(s.step(1.0f / 60));
    const float settled = bloom.openness();
    // Eight seconds of steady music at level 0.4 settle near 0.72 + 0.25 × 0.4 = 0.82.
    EXPECT_NEAR(settled, 0.72f + 0.25f * 0.4f, 0.03f);

    s.analysis.section.impactNow = 1;
    // A single impact frame, then events are cleared so only the spring's response to that one
    // kick is measured.
    bloom.frame(s.step(1.0f / 60));
    s.clearEvents();
    float peak = 0, passedPeak = 0;
    for (int i = 0; i < 60 * 5; ++i) {
        bloom.frame(s.step(1.0f / 60));
        // peak follows the uncapped spring and passedPeak the capped value, so overshoot and cap
        // are checked separately.
        peak = std::max(peak, bloom.rawOpenness());
        passedPeak = std::max(passedPeak, bloom.openness());
        // Frame 240 is four seconds after the impact.
        if (i == 60 * 4) {
            EXPECT_NEAR(bloom.openness(), settled, 0.05f) << "settled four seconds after";
        }
    }
    EXPECT_GT(peak, settled + 0.3f);  // it overshoots
    EXPECT_LE(passedPeak, kBloomMaxOpenness);

    // Drops in quick succession push the spring far past 1.3; the shaders never see more.
    for (int i = 0; i < 30; ++i) {
        // An impact every third frame for half a second.
        s.analysis.section.impactNow = i % 3 == 0 ? 1.0f : 0.0f;
        bloom.frame(s.step(1.0f / 60));
        EXPECT_LE(bloom.openness(), kBloomMaxOpenness);
    }
    EXPECT_GT(bloom.rawOpenness(), kBloomMaxOpenness);
}

TEST(LightBloom, aBuildUpClosesTheBudAndEnteringStartsClosed) {
    Scripted s;
    LightBloom bloom;
    bloom.restart();
    for (int i = 0; i < 60 * 4; ++i) bloom.frame(s.step(1.0f / 60));
    EXPECT_GT(bloom.openness(), 0.6f);
    s.analysis.section.buildUp = 1;
    // Eight seconds of full build-up must take the bloom from above 0.6 to below 0.12.
    for (int i = 0; i < 60 * 8; ++i) bloom.frame(s.step(1.0f / 60));
    EXPECT_LT(bloom.openness(), 0.12f);
    EXPECT_GT(bloom.heartGlow(), 1.0f);  // the heart glows as the bud closes

    // restart must set every follower exactly to its entry value, not ease towards it.
    bloom.restart();
    EXPECT_EQ(bloom.openness(), 0.2f);
    EXPECT_EQ(bloom.buildUpFollower(), 0.0f);
    EXPECT_EQ(bloom.heartGlow(), 0.4f);
    EXPECT_EQ(bloom.timeSinceDrop(), 100.0f);
}

// The midrib by small steps along the arc, for comparison with the closed form.
MidribPoint integrateMidrib(float tilt, float curl, float length, float s) {
    // Midpoint rule in double with 2000 steps: the angle at each arc position is tilt + curl ×
    // position, out adds length × sin and up adds length × cos.
    const int steps = 2000;
    double out = 0, up = 0;
    const double h = double(s) / steps;
    for (int i = 0; i < steps; ++i) {
        const double angle = tilt + curl * (double(i) + 0.5) * h;
        out += length * std::sin(angle) * h;
        up += length * std::cos(angle) * h;
    }
    return {float(out), float(up)};
}

TEST(LightBloom, closedFormMidribMatchesTheIntegratedArcThroughCurlZero) {
    // The curl mix(−0.35, 0.55, openness) passes 0 at openness ≈ 0.389 whenever the bud opens.
    for (float openness = 0.0f; openness <= 1.3001f; openness += 0.0025f) {
        // The 0.0025 grid brings curl to −0.00125 and +0.001 on either side of the zero at
        // openness 0.35 / 0.9 ≈ 0.3889.
        const float curl = -0.35f + 0.9f * openness;
        for (float tilt : {0.05f, 0.7f, 1.42f})
            for (float s : {0.0f, 0.3f, 1.0f}) {
                const MidribPoint a = midribPoint(tilt, curl, 4.0f, s);
                const MidribPoint b = integrateMidrib(tilt, curl, 4.0f, s);
                // Asserted first, so a non-finite closed-form value stops the test before the
                // numeric comparison.
                ASSERT_TRUE(std::isfinite(a.out) && std::isfinite(a.up)) << "curl " << curl;
                EXPECT_NEAR(a.out, b.out, 1e-4f) << "curl " << curl << " s " << s;
                EXPECT_NEAR(a.up, b.up, 1e-4f) << "curl " << curl << " s " << s;
            }
    }
    // Curls exactly 0 and down to 10⁻⁷ in magnitude, of both signs, are compared under the tighter
    // 1e-5 tolerance.
    for (float curl : {0.0f, 1e-7f, -5e-5f, 1e-4f, -2e-4f}) {
        const MidribPoint a = midribPoint(0.3f, curl, 2.0f, 1.0f);
        const MidribPoint b = integrateMidrib(0.3f, curl, 2.0f, 1.0f);
        EXPECT_NEAR(a.out, b.out, 1e-5f) << "curl " << curl;
        EXPECT_NEAR(a.up, b.up, 1e-5f) << "curl " << curl;
    }
}

}  // namespace
