// AudioSource's block writers and levels, the demo piece and its thread, and the frame loop's choice
// between the capture and the player's ring.
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"
#include "audio/Sources.h"

namespace {

// Sizes the vector to count and lets snapshot fill it from the ring; the tests read the result as
// the newest count samples in order.
std::vector<float> newest(const SampleRing& ring, int count) {
    std::vector<float> out(count);
    snapshot(ring, out);
    return out;
}

TEST(AudioSource, OneChannelFillsLeftAndRightWithMono) {
    auto source = std::make_unique<AudioSource>();
    source->stereo = true;
    const std::vector<float> frames = {0.1f, -0.2f, 0.3f};
    // A single-channel write clears the stereo flag that was set just before and copies the same
    // samples into the mono, left and right rings.
    writeInterleaved(*source, frames.data(), 3, 1);
    EXPECT_FALSE(source->stereo);
    EXPECT_EQ(newest(source->mono, 3), frames);
    EXPECT_EQ(newest(source->left, 3), frames);
    EXPECT_EQ(newest(source->right, 3), frames);
}

TEST(AudioSource, SeveralChannelsAverageIntoMono) {
    auto source = std::make_unique<AudioSource>();
    // Mono is the mean of all channels: (0.3+0.6+0.9)/3 = 0.6 and (-0.3+0+0.3)/3 = 0. Left takes
    // channel 0 and right channel 1, so the third channel reaches only the mono.
    const std::vector<float> frames = {0.3f, 0.6f, 0.9f, -0.3f, 0.0f, 0.3f};  // 2 frames of 3 channels
    writeInterleaved(*source, frames.data(), 2, 3);
    EXPECT_TRUE(source->stereo);
    const auto mono = newest(source->mono, 2);
    EXPECT_FLOAT_EQ(mono[0], 0.6f);
    EXPECT_FLOAT_EQ(mono[1], 0.0f);
    EXPECT_EQ(newest(source->left, 2), (std::vector<float>{0.3f, -0.3f}));
    EXPECT_EQ(newest(source->right, 2), (std::vector<float>{0.6f, 0.0f}));
}

TEST(AudioSource, LongPacketsAreSplitAndSilenceIsWritten) {
    auto source = std::make_unique<AudioSource>();
    std::vector<float> frames(2 * 1500, 0.5f);
    // The counters count frames, not interleaved samples: 3000 floats arrive as 1500 frames in
    // each ring.
    writeInterleaved(*source, frames.data(), 1500, 2);
    EXPECT_EQ(source->mono.written.load(), 1500);
    EXPECT_EQ(source->right.reserved.load(), 1500);
    EXPECT_FLOAT_EQ(peakLevel(*source), 0.5f);
    // The RMS window holds 2048 samples, and the unwritten 548 count as zeros: 0.5·√(1500/2048) ≈
    // 0.428.
    EXPECT_NEAR(rmsLevel(*source), 0.5f * std::sqrt(1500.0f / 2048.0f), 1e-5f);
    // A null data pointer writes 8192 frames of silence, pushing every 0.5 sample out of both
    // level windows.
    writeInterleaved(*source, nullptr, 8192, 2);
    EXPECT_EQ(source->mono.written.load(), 1500 + 8192);
    EXPECT_EQ(peakLevel(*source), 0.0f);
    EXPECT_EQ(rmsLevel(*source), 0.0f);
}

TEST(AudioSource, PeakLooksAtTheNewest1024AndRmsAtThe2048Samples) {
    auto source = std::make_unique<AudioSource>();
    std::vector<float> loud(512, -0.8f), quiet(512, 0.1f);
    writeInterleaved(*source, loud.data(), 512, 1);
    // Ring contents are then 512 loud samples followed by 1536 quiet ones.
    for (int i = 0; i < 3; ++i) writeInterleaved(*source, quiet.data(), 512, 1);
    // The peak window holds only the newest 1024 samples, so the loud block falls outside it. RMS
    // spans all 2048: √((512·0.64 + 1536·0.01)/2048) ≈ 0.409.
    EXPECT_FLOAT_EQ(peakLevel(*source), 0.1f);
    EXPECT_NEAR(rmsLevel(*source), std::sqrt((0.64f + 3 * 0.01f) / 4.0f), 1e-5f);
}

TEST(DemoSignal, IsDeterministicAndBreaksAfterTwelveBars) {
    DemoSignal a, b;
    std::vector<float> ma(4800), la(4800), ra(4800), mb(4800), lb(4800), rb(4800);
    // Two different block sizes give the same samples.
    a.render(ma, la, ra);
    // Instance b renders the same 4800 samples in blocks of 1000 and 3800, so the output must not
    // depend on where one render call ends.
    b.render({mb.data(), 1000}, {lb.data(), 1000}, {rb.data(), 1000});
    b.render({mb.data() + 1000, 3800}, {lb.data() + 1000, 3800}, {rb.data() + 1000, 3800});
    EXPECT_EQ(ma, mb);
    EXPECT_EQ(ra, rb);
    EXPECT_NE(la, ra);  // hat and arpeggio are panned
    // The kick makes the first beat loud; in the break (bar 12 = 24 s on) no kick sounds.
    auto peakOf = [](const std::vector<float>& x, size_t from, size_t count) {
        float p = 0.0f;
        for (size_t i = from; i < from + count; ++i) p = std::max(p, std::fabs(x[i]));
        return p;
    };
    // The opening stretch of the first beat must exceed 0.5.
    EXPECT_GT(peakOf(ma, 0, 2400), 0.5f);
    DemoSignal c;
    std::vector<float> m(kDemoSampleRate), l(kDemoSampleRate), r(kDemoSampleRate);
    for (int second = 0; second < 25; ++second) c.render(m, l, r);  // m holds second 24..25
    // The opening of second 24, inside the break, must stay below 0.35. The next line checks that
    // no sample of that second leaves [-1, 1].
    EXPECT_LT(peakOf(m, 0, 2400), 0.35f);
    for (float v : m) ASSERT_LE(std::fabs(v), 1.0f);
}

TEST(DemoSource, RunsAtFortyEightKilohertzInStereo) {
    // startDemoSource produces samples on its own thread, so the test polls every 10 ms for up to
    // 5 s until 4800 frames have arrived.
    auto source = startDemoSource();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source->mono.written.load() < 4800 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(source->mono.written.load(), 4800);
    EXPECT_EQ(source->state.load(), kSourceRunning);
    EXPECT_EQ(source->sampleRate.load(), 48000);
    EXPECT_TRUE(source->stereo.load());
    EXPECT_EQ(source->name(), "Demo-Signal");
    EXPECT_GT(peakLevel(*source), 0.0f);
    source.reset();  // joins the thread
}

// The player ring is chosen only for setting 0 with the player playing, and only when the capture
// is either not running or silent while the player is audible. A player peak of 0.00001 counts as
// silent; a capture peak of 0.2 counts as hearing something.
TEST(SourceChoice, PlayerRingOnlyWhenTheCaptureMissesThePlayer) {
    struct Case {
        int setting;
        bool playing, captureRunning;
        float capturePeak, playerPeak;
        AnalysisInput expected;
    };
    const Case cases[] = {
        {0, true, true, 0.0f, 0.01f, AnalysisInput::PlayerRing},  // capture silent, player audible
        {0, true, false, 0.5f, 0.0f, AnalysisInput::PlayerRing},  // capture not running
        {0, true, true, 0.2f, 0.01f, AnalysisInput::Capture},     // capture hears something
        {0, true, true, 0.0f, 0.00001f, AnalysisInput::Capture},  // player silent too
        {0, false, false, 0.0f, 0.01f, AnalysisInput::Capture},   // player not playing
        {1, true, false, 0.0f, 0.01f, AnalysisInput::Capture},    // demo signal chosen
    };
    for (const Case& c : cases) {
        // The message concatenates the flags, so a failing row can be read back.
        EXPECT_EQ(chooseAnalysisInput(c.setting, c.playing, c.captureRunning, c.capturePeak, c.playerPeak), c.expected)
            << c.setting << c.playing << c.captureRunning << c.capturePeak << " " << c.playerPeak;
    }
}

TEST(SourceChoice, DemoSettingMakesTheDemoSource) {
    // Setting 1 yields the demo source, the same setting that overrides the player ring above.
    auto source = makeAudioSource(1);
    EXPECT_EQ(source->name(), "Demo-Signal");
}

}  // namespace
