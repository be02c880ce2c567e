// The offline stepping of the analysis: frame ends and counts, and the analysers it runs.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/OfflineAnalysis.h"

namespace {

TEST(OfflineAnalysis, FrameCountsAndEnds) {
    struct Count {
        uint64_t samples;
        uint32_t rate, fps;
        uint64_t frames;
    };
    const Count counts[] = {
        {180 * 48000, 48000, 30, 5400},  // three minutes
        {180 * 48000, 48000, 60, 10800},
        {180 * 44100, 44100, 30, 5400},
        {44100 + 1, 44100, 30, 31},  // a last, short frame
        {44100 - 1, 44100, 30, 30},
        {1, 48000, 60, 1},
        {0, 48000, 30, 0},
    };
    for (const Count& c : counts) EXPECT_EQ(offlineFrameCount(c.samples, c.rate, c.fps), c.frames) << c.samples;

    EXPECT_EQ(offlineFrameEnd(0, 44100, 30), 1470u);
    EXPECT_EQ(offlineFrameEnd(29, 44100, 30), 44100u);
    EXPECT_EQ(offlineFrameEnd(0, 48000, 60), 800u);
    EXPECT_EQ(offlineFrameEnd(0, 44100, 40), 1103u);  // 1102.5 rounds up
    EXPECT_EQ(offlineFrameEnd(1, 22050, 7), 6300u);
}

TEST(OfflineAnalysis, StereoPairOnlyForTwoChannelsWithStereoOn) {
    // A 1 kHz tone on the left only: the pair sees it on one side; the mono mix carries half.
    std::vector<float> stereo(2 * 4800);
    for (size_t i = 0; i < 4800; ++i) stereo[2 * i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000));
    AnalysisSettings settings;
    settings.stereo = true;

    OfflineAnalysis analysis;
    analysis.start(settings, 48000, 2, 30);
    for (int frame = 0; frame < 3; ++frame) {
        analysis.push(stereo.data() + size_t(frame) * 1600 * 2, 1600);
        analysis.analyzeFrame();
    }
    ASSERT_NE(analysis.left(), nullptr);
    ASSERT_NE(analysis.right(), nullptr);
    EXPECT_GT(analysis.left()->level, 0.02f);
    EXPECT_LT(analysis.right()->level, analysis.left()->level / 10);
    EXPECT_GT(analysis.frame().level, 0.02f);

    settings.stereo = false;
    analysis.start(settings, 48000, 2, 30);
    analysis.push(stereo.data(), 1600);
    analysis.analyzeFrame();
    EXPECT_EQ(analysis.left(), nullptr);

    settings.stereo = true;
    std::vector<float> mono(1600, 0.25f);
    analysis.start(settings, 48000, 1, 30);
    analysis.push(mono.data(), 1600);
    analysis.analyzeFrame();
    EXPECT_EQ(analysis.left(), nullptr);
}

}  // namespace
