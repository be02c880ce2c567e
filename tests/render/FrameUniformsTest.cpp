// The frame block and its accumulators, the history ring and the scope gain, without GL.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/AnalysisFrame.h"
#include "render/FrameUniforms.h"
#include "render/modes/SpectrumModes.h"
#include "settings/Settings.h"

namespace {

// Mono analysis frame with 96 bands at 0.25, 96 peaks at 0.5 and 512 waveform samples, wired into
// a FrameInput with a 0.1 s frame; the sizes 96 and 512 reappear in the expected uCounts.
struct Fixture {
    std::vector<float> bands = std::vector<float>(96, 0.25f);
    std::vector<float> peaks = std::vector<float>(96, 0.5f);
    std::vector<float> wave = std::vector<float>(512, 0.1f);
    AnalysisFrame mono;
    Settings settings;
    FrameInput input;
    Fixture() {
        mono.bands = bands;
        mono.peaks = peaks;
        mono.waveform = wave;
        mono.level = 0.5f;
        mono.bass = 0.6f;
        mono.highs = 0.2f;
        mono.beatPulse = 1.0f;
        input.analysis = &mono;
        input.settings = &settings;
        input.dt = 0.1f;
    }
};

// Rows come at 50 a second, so 0.1 s from a fresh ring owes five rows, first 1 and newest 5,
// leaving nothing over. Then 0.01 s is half a row, which stays in the accumulator, and the next
// 0.01 s completes row 6.
TEST(HistoryRing, AdvancesFiftyRowsPerSecond) {
    HistoryRing ring;
    HistoryRows rows = advanceHistory(ring, 0.1f);  // five rows, all the same new row
    EXPECT_EQ(rows.count, 5);
    EXPECT_EQ(rows.first, 1);
    EXPECT_EQ(ring.newest, 5);
    EXPECT_NEAR(ring.accumulator, 0.0f, 1e-5f);
    rows = advanceHistory(ring, 0.01f);
    EXPECT_EQ(rows.count, 0);
    EXPECT_NEAR(ring.accumulator, 0.5f, 1e-5f);
    rows = advanceHistory(ring, 0.01f);
    EXPECT_EQ(rows.count, 1);
    EXPECT_EQ(rows.first, 6);
}

// At 50 rows a second, 30 s owes 1500 rows, but only one ring's worth is written. The newest index
// still moves by the full 1500 modulo the ring, and the last written row is that newest one. NaN
// and negative times owe no rows.
TEST(HistoryRing, AStallRewritesAtMostOneRing) {
    HistoryRing ring;
    ring.newest = 10;
    const HistoryRows rows = advanceHistory(ring, 30.0f);  // 1500 rows owed
    EXPECT_EQ(rows.count, kHistoryRows);
    EXPECT_EQ(ring.newest, (10 + 1500) % kHistoryRows);
    EXPECT_EQ((rows.first + rows.count - 1) % kHistoryRows, ring.newest);
    EXPECT_EQ(advanceHistory(ring, std::nanf("")).count, 0);
    EXPECT_EQ(advanceHistory(ring, -1.0f).count, 0);
}

// Two mono bands spread over all columns of four floats. Column 0 takes the first band, the last
// column takes the second, and column 64 lies 64/127 of the way between them. The second float
// holds left, the third holds right (a copy of mono when right is empty) and the fourth is zero.
TEST(HistoryRing, RowInterpolatesBandsAndFallsBackToMono) {
    const std::vector<float> mono = {0.0f, 1.0f};
    const std::vector<float> left = {1.0f, 0.0f};
    std::array<float, kHistoryColumns * 4> row{};
    buildHistoryRow(mono, left, {}, row);
    EXPECT_FLOAT_EQ(row[0], 0.0f);
    EXPECT_FLOAT_EQ(row[(kHistoryColumns - 1) * 4], 1.0f);
    EXPECT_NEAR(row[64 * 4], 64.0f / 127.0f, 1e-5f);
    EXPECT_NEAR(row[64 * 4 + 1], 1.0f - 64.0f / 127.0f, 1e-5f);  // left
    EXPECT_NEAR(row[64 * 4 + 2], row[64 * 4], 1e-6f);            // right missing → mono
    EXPECT_EQ(row[64 * 4 + 3], 0.0f);
}

// The frame uses a density of 0.5, so uCounts.w is 0.5 × 1400 = 700 star-flight points. uExtra
// carries the ring's accumulator and newest row, then the band count.
TEST(FrameBlock, FieldsFromAnalysisSettingsAndState) {
    Fixture f;
    f.settings.glow = 1.5f;
    f.settings.mirror_bars = false;
    f.settings.particle_density = 0.5f;
    FrameState state;
    advanceFrameState(state, f.input, 0);
    HistoryRing ring{0.25f, 7};
    const FrameBlock b = buildFrameBlock(state, f.input, 0, 320, 180, ring);
    EXPECT_FLOAT_EQ(b.uResolution.x, 320);
    EXPECT_FLOAT_EQ(b.uResolution.w, 1.0f / 180);
    // (0.25 + 2.2 × 0.5 + 1.5) × 0.1 = 0.285, from level 0.5, glow 1.5 and dt 0.1.
    EXPECT_NEAR(b.uTime.y, (0.25f + 2.2f * 0.5f + 1.5f) * 0.1f, 1e-6f);    // journey
    // (0.06 + 0.175 + 0.3) × 0.1 = 0.0535.
    EXPECT_NEAR(b.uExtra.w, (0.06f + 0.35f * 0.5f + 0.3f) * 0.1f, 1e-6f);  // rotation
    EXPECT_FLOAT_EQ(b.uEnergy.w, 1.5f);
    EXPECT_EQ(b.uCounts.x, 96);
    EXPECT_EQ(b.uCounts.y, 512);
    EXPECT_EQ(b.uCounts.z, 0);
    EXPECT_EQ(b.uCounts.w, 700);
    EXPECT_FLOAT_EQ(b.uExtra.x, 0.25f);
    EXPECT_FLOAT_EQ(b.uExtra.y, 7);
    EXPECT_FLOAT_EQ(b.uExtra.z, 96);
    EXPECT_FLOAT_EQ(b.uVoice.z, 0.5f);  // no voice: pitch 0.5
    // Without a stereo pair the needles use bass and highs.
    EXPECT_NEAR(b.uStereo.x, 1.1f * 0.6f, 1e-6f);
    EXPECT_NEAR(b.uStereo.y, 1.3f * 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(b.uColorA.x, paletteThemes()[0].colors[0].r);  // first frame: target at once
    EXPECT_FLOAT_EQ(b.uCoverInfo.y, 1.0f);
    EXPECT_FLOAT_EQ(b.uCoverInfo.z, 0.22f);
}

// The count is density × 1400, and the default density gives int(0.6 × 1400) = 840. It is zero for
// mode 39 or with particles off.
TEST(FrameBlock, StarFlightFollowsModeFlagAndSetting) {
    Fixture f;
    EXPECT_EQ(starFlightCount(f.input, 0), int(0.6f * 1400));
    EXPECT_EQ(starFlightCount(f.input, 39), 0);  // scope has no star flight
    EXPECT_GT(starFlightCount(f.input, 31), 0);  // not built yet: the star flight stands in
    f.settings.particles = false;
    EXPECT_EQ(starFlightCount(f.input, 0), 0);
}

// A drop sets the flash to 1, and a 0.6 s frame without a drop brings it to e^-1. A new cover
// texture fades in: 0.6 s gives 0.5 and 0.12 s gives 0.1, a linear climb over 1.2 s that restarts
// on each new texture id.
TEST(FrameBlock, DropFlashCoverFadeAndStereoNeedles) {
    Fixture f;
    FrameState state;
    f.mono.drop = true;
    advanceFrameState(state, f.input, 1);
    EXPECT_FLOAT_EQ(state.dropFlash, 1.0f);
    f.mono.drop = false;
    f.input.dt = 0.6f;
    advanceFrameState(state, f.input, 1);
    EXPECT_NEAR(state.dropFlash, std::exp(-1.0f), 1e-5f);

    f.input.dt = 0.6f;
    f.input.coverTexture = 5;
    advanceFrameState(state, f.input, 1);
    EXPECT_NEAR(state.coverFade, 0.5f, 1e-5f);
    FrameBlock b = buildFrameBlock(state, f.input, 1, 1, 1, {});
    EXPECT_NEAR(b.uCoverInfo.x, 0.5f, 1e-5f);  // smoothstep(0.5)
    f.input.coverTexture = 6;                  // the next cover restarts the fade even if it looks the same
    f.input.dt = 0.12f;
    advanceFrameState(state, f.input, 1);
    EXPECT_NEAR(state.coverFade, 0.1f, 1e-5f);
    // Mode 3 keeps its own background, so the cover weight is zero, while mode 37 with
    // cover_backdrop set turns the backdrop flag on.
    EXPECT_FLOAT_EQ(buildFrameBlock(state, f.input, 3, 1, 1, {}).uCoverInfo.z, 0.0f);  // own background
    f.settings.cover_backdrop = true;
    EXPECT_FLOAT_EQ(buildFrameBlock(state, f.input, 37, 1, 1, {}).uCoverInfo.w, 1.0f);

    std::vector<float> lb(96, 0.1f), rb(96, 0.1f), lw(512, 0.0f), rw(512, 0.0f);
    AnalysisFrame left, right;
    left.bands = lb;
    right.bands = rb;
    left.waveform = lw;
    right.waveform = rw;
    // Only left has bass, mids and highs, so the right needle stays at 0 while the left one reads
    // 1.25.
    left.bass = 1, left.mids = 1, left.highs = 1;
    f.input.left = &left;
    f.input.right = &right;
    EXPECT_TRUE(stereoPairValid(f.input));
    b = buildFrameBlock(state, f.input, 28, 1, 1, {});
    EXPECT_NEAR(b.uStereo.x, 1.25f, 1e-6f);
    EXPECT_NEAR(b.uStereo.y, 0.0f, 1e-6f);
    right.waveform = std::span<const float>(rw).first(100);  // not 512 samples: mono is used
    EXPECT_FALSE(stereoPairValid(f.input));
}

// On silence the gain climbs toward its limit of 12, moving 2.5 % of the remaining way per 1/60 s
// frame: 1 + 11 × 0.025 = 1.275. One loud frame pulls it 30 % of the way toward 1: 12 − 11 × 0.3 =
// 8.7. An empty waveform keeps the gain at 1 or above.
TEST(ScopeGain, ShrinksFastGrowsSlowlyAndStaysInRange) {
    const std::vector<float> silence(512, 0.0f);
    float gain = 1;
    for (int i = 0; i < 600; ++i) gain = nextScopeGain(gain, silence, 1.0f / 60.0f);
    EXPECT_NEAR(gain, 12.0f, 1e-3f);  // silence: the figure grows to the limit
    const std::vector<float> loud(512, 0.9f);
    gain = nextScopeGain(gain, loud, 1.0f / 60.0f);
    EXPECT_NEAR(gain, 12.0f + (1.0f - 12.0f) * 0.3f, 1e-4f);
    float slow = 1;
    slow = nextScopeGain(slow, silence, 1.0f / 60.0f);
    EXPECT_NEAR(slow, 1.0f + 11.0f * 0.025f, 1e-4f);
    EXPECT_GE(nextScopeGain(1, {}, 0.016f), 1.0f);
}

}  // namespace
