// The spectrum analyser driven with synthetic signals at a fixed frame time: band table, gain, fixed
// reference, falling reference, silence, stereo partners, waveform trigger and allocation-free runs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/MusicAnalysis.h"
#include "analysis/SpectrumAnalyzer.h"
#include "audio/AudioSource.h"

// Counts heap allocations so a test can show that an analysis makes none.
namespace {
// The count is per thread, and the test reads the count of the thread that runs the analysis.
thread_local long allocationCount = 0;
}
// Not inlined, so the compiler never pairs our malloc with a delete it cannot see.
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++allocationCount;
    // A zero-byte request is passed to malloc as one byte, so it still gets a distinct pointer.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms are replaced so that whatever malloc handed out goes back to free.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Fills one analysis window of kAnalysisSize samples; the phase is in radians.
std::vector<float> sine(double hz, double amplitude, int rate, double phase = 0.0) {
    std::vector<float> x(kAnalysisSize);
    for (int i = 0; i < kAnalysisSize; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate + phase));
    return x;
}

AnalyzerConfig configWith(int rate, bool autoGain = true, float sensitivityDb = 0.0f, int bands = 96) {
    AnalyzerConfig config;
    config.sampleRate = rate;
    config.autoGain = autoGain;
    config.sensitivityDb = sensitivityDb;
    config.bandCount = bands;
    return config;
}

// Turns bin edges into hertz with rate / kAnalysisSize and returns the band whose half-open range
// holds hz, or -1 when no band does.
int bandOf(const SpectrumAnalyzer& analyzer, double hz) {
    const auto table = analyzer.bandTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const double binWidth = analyzer.config().sampleRate / static_cast<double>(kAnalysisSize);
        if (hz >= table[i].lowBin * binWidth && hz < table[i].highBin * binWidth) return static_cast<int>(i);
    }
    return -1;
}

struct EdgeCase {
    int rate;
    double topHz;
};

TEST(SpectrumAnalyzer, TopBandEdgeFollowsTheSampleRate) {
    // At 48 kHz and 44.1 kHz the top edge is 16 kHz. At 22050 Hz it is 10473.75 Hz, which is 0.95
    // of the 11025 Hz Nyquist frequency. Example: at 48000 / 2048 = 23.4375 Hz per bin, 30 Hz is
    // bin 1.28 and 16 kHz is bin 682.7.
    for (const EdgeCase& c : {EdgeCase{48000, 16000.0}, EdgeCase{44100, 16000.0}, EdgeCase{22050, 10473.75}}) {
        SpectrumAnalyzer analyzer;
        analyzer.configure(configWith(c.rate));
        analyzer.reset();
        const auto table = analyzer.bandTable();
        ASSERT_EQ(table.size(), 96u);
        const double binWidth = c.rate / 2048.0;
        EXPECT_NEAR(table.back().highBin * binWidth, c.topHz, 0.01) << c.rate;
        EXPECT_NEAR(table.front().lowBin * binWidth, 30.0, 1e-3) << c.rate;
        // The bands must adjoin with no gap or overlap.
        for (size_t i = 1; i < table.size(); ++i) EXPECT_FLOAT_EQ(table[i].lowBin, table[i - 1].highBin);
    }
}

TEST(SpectrumAnalyzer, FullScaleSineSettlesNearOneWithAutoGain) {
    SpectrumAnalyzer analyzer;
    analyzer.configure(configWith(48000));
    analyzer.reset();
    const auto tone = sine(1000.0, 1.0, 48000);
    const int band = bandOf(analyzer, 1000.0);
    // The same window is analysed on each frame, so auto gain settles on a constant input.
    for (int f = 0; f < 12; ++f) analyzer.analyzeSamples(tone, kDt);  // 0.2 s
    const AnalysisFrame& frame = analyzer.frame();
    EXPECT_NEAR(frame.bands[band], 1.0f, 0.06f);
    EXPECT_LT(frame.bands[bandOf(analyzer, 100.0)], 0.1f);
    EXPECT_LT(frame.bands[bandOf(analyzer, 8000.0)], 0.1f);
    EXPECT_GT(frame.mids, frame.bass);
    EXPECT_FALSE(frame.silent);
}

TEST(SpectrumAnalyzer, NotANumberOrInfinityInTheInputLeavesTheAnalysisFinite) {
    SpectrumAnalyzer analyzer;
    analyzer.configure(configWith(48000));
    analyzer.reset();
    auto poisoned = sine(1000.0, 1.0, 48000);
    // Every 101st sample is NaN, about one per cent, and samples 7 and 8 are infinite.
    for (size_t i = 0; i < poisoned.size(); i += 101) poisoned[i] = std::nanf("");
    poisoned[7] = INFINITY;
    poisoned[8] = -INFINITY;
    for (int f = 0; f < 10; ++f) analyzer.analyzeSamples(poisoned, kDt);
    // The level the voice layer reads counts the bad samples as silence.
    EXPECT_TRUE(std::isfinite(analyzer.windowRms()));
    EXPECT_EQ(analyzer.windowRms(), rootMeanSquare(analyzer.window()));
    // A sine of amplitude 1 has an RMS of 1/√2 ≈ 0.707; counting the bad samples as 0 barely
    // lowers it.
    EXPECT_NEAR(analyzer.windowRms(), 1.0 / std::sqrt(2.0), 0.01);
    const auto tone = sine(1000.0, 1.0, 48000);
    // Thirty clean frames follow, so the checks below also show the NaN left no lasting state.
    for (int f = 0; f < 30; ++f) analyzer.analyzeSamples(tone, kDt);
    const AnalysisFrame& frame = analyzer.frame();
    for (float v : frame.bands) ASSERT_TRUE(std::isfinite(v));
    for (float v : frame.peaks) ASSERT_TRUE(std::isfinite(v));
    for (float v : frame.waveform) ASSERT_TRUE(std::isfinite(v));
    const SectionValues& sv = frame.section;
    for (float v : {frame.level, frame.bass, frame.mids, frame.highs, frame.beatPulse, frame.bpm, frame.dynamics,
                    analyzer.gainReferenceDb(), sv.onsetStrength, sv.posFast, sv.posSlow, sv.buildUp, sv.calm})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(frame.bands[bandOf(analyzer, 1000.0)], 1.0f, 0.06f);  // the analysis goes on normally
}

TEST(SpectrumAnalyzer, FixedReferenceReadsAboutPointEight) {
    SpectrumAnalyzer analyzer;
    analyzer.configure(configWith(48000, false, -12.0f));
    analyzer.reset();
    const auto tone = sine(1000.0, 1.0, 48000);
    for (int f = 0; f < 30; ++f) analyzer.analyzeSamples(tone, kDt);
    // Auto gain is off, so the reference must sit at exactly this value instead of following the
    // input.
    EXPECT_FLOAT_EQ(analyzer.gainReferenceDb(), -6.0f);
    // (38/44)^1.5 = 0.80, less the window's scalloping between bins.
    EXPECT_NEAR(analyzer.frame().bands[bandOf(analyzer, 1000.0)], 0.80f, 0.04f);
}

TEST(SpectrumAnalyzer, ReferenceFallsSixDbPerSecondThenSilenceAfterThreeSeconds) {
    SpectrumAnalyzer analyzer;
    analyzer.configure(configWith(48000));
    analyzer.reset();
    // A fresh analyser counts as silent from its very first frame.
    EXPECT_TRUE(analyzer.analyzeSamples(std::vector<float>(kAnalysisSize, 0.0f), kDt).silent);  // silent at start
    const auto tone = sine(1000.0, 1.0, 48000);
    for (int f = 0; f < 60; ++f) analyzer.analyzeSamples(tone, kDt);
    const float loudReference = analyzer.gainReferenceDb();
    EXPECT_NEAR(loudReference, 0.0f, 1.5f);
    const std::vector<float> quiet(kAnalysisSize, 0.0f);
    // 120 quiet frames are 2 s; the frame must not yet be silent at any of them.
    for (int f = 0; f < 120; ++f) {
        analyzer.analyzeSamples(quiet, kDt);
        EXPECT_FALSE(analyzer.frame().silent) << f;
    }
    EXPECT_NEAR(analyzer.gainReferenceDb(), loudReference - 12.0f, 0.01f);  // 2 s at 6 dB/s
    // Another 61 frames bring the total to 181, just past 3 s, when the frame turns silent.
    for (int f = 0; f < 61; ++f) analyzer.analyzeSamples(quiet, kDt);
    EXPECT_TRUE(analyzer.frame().silent);
    // Ten more seconds of silence leave the reference at its −42 dB floor.
    for (int f = 0; f < 600; ++f) analyzer.analyzeSamples(quiet, kDt);
    EXPECT_FLOAT_EQ(analyzer.gainReferenceDb(), -42.0f);
}

TEST(SpectrumAnalyzer, StereoPairSharesTheLouderReference) {
    SpectrumAnalyzer left, right, alone;
    for (SpectrumAnalyzer* a : {&left, &right, &alone}) {
        a->configure(configWith(48000));
        a->reset();
    }
    // The pair is linked both ways, and each side reads the other's reference.
    left.setPartner(&right);
    right.setPartner(&left);
    const auto loud = sine(1000.0, 1.0, 48000);
    const auto soft = sine(1000.0, 0.03, 48000);  // −30 dB
    for (int f = 0; f < 180; ++f) {               // the lone side's reference needs 2 s to fall to −30 dB
        left.analyzeSamples(loud, kDt);
        right.analyzeSamples(soft, kDt);
        alone.analyzeSamples(soft, kDt);
    }
    const int band = bandOf(left, 1000.0);
    EXPECT_GT(left.frame().bands[band], 0.9f);
    // Alone, the soft side is lifted to full scale; beside the loud side it stays small.
    EXPECT_GT(alone.frame().bands[band], 0.9f);
    EXPECT_LT(right.frame().bands[band], 0.25f);
    // The waveform scale is shared too.
    float rightWave = 0.0f;
    for (float w : right.frame().waveform) rightWave = std::max(rightWave, std::fabs(w));
    EXPECT_LT(rightWave, 0.15f);
}

TEST(SpectrumAnalyzer, NarrowLowBandsAreInterpolated) {
    SpectrumAnalyzer analyzer;
    analyzer.configure(configWith(48000, true, 0.0f, 256));
    analyzer.reset();
    // At 256 bands the first band is narrower than one FFT bin.
    ASSERT_LT(analyzer.bandTable()[0].highBin - analyzer.bandTable()[0].lowBin, 1.0f);
    std::vector<float> noise(kAnalysisSize);
    // The linear congruential step gives the same noise on each run.
    uint32_t state = 7;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state) / 4294967296.0f - 0.5f;
    }
    for (int f = 0; f < 20; ++f) analyzer.analyzeSamples(noise, kDt);
    const auto bands = analyzer.frame().bands;
    int repeats = 0;
    // Two neighbouring bands read from one bin would be equal, so the test requires no equal
    // neighbours among the first 20 bands.
    for (int i = 1; i < 20; ++i) repeats += bands[i] == bands[i - 1];
    EXPECT_EQ(repeats, 0);
}

TEST(SpectrumAnalyzer, WaveformStartsAtRisingZeroCrossing) {
    SpectrumAnalyzer analyzer;
    analyzer.configure(configWith(48000));
    analyzer.reset();
    // Copied before the second call, so the comparison holds whether or not waveform refers into
    // the analyser's own storage.
    const auto first = analyzer.analyzeSamples(sine(440.0, 0.5, 48000, 0.3), kDt).waveform;
    const std::vector<float> firstCopy(first.begin(), first.end());
    const auto second = analyzer.analyzeSamples(sine(440.0, 0.5, 48000, 2.1), kDt).waveform;
    ASSERT_EQ(second.size(), 512u);
    // The phases differ by 1.8 rad, so the two waveforms can only match if each starts at a rising
    // zero crossing.
    for (int j = 0; j < 200; ++j) EXPECT_NEAR(second[j], firstCopy[j], 0.08f) << j;
    EXPECT_GE(second[1], 0.0f);
    // The 0.5 amplitude sine must not be scaled beyond 0.9.
    EXPECT_LE(*std::max_element(second.begin(), second.end()), 0.9f);
}

TEST(SpectrumAnalyzer, AnalysisAllocatesNothing) {
    auto owned = std::make_unique<AudioSource>();
    AudioSource& source = *owned;
    const auto tone = sine(200.0, 0.5, 48000);
    // Four blocks of 512 mono samples are written into the source.
    for (int i = 0; i < 4; ++i) writeInterleaved(source, tone.data(), 512, 1);
    MusicAnalysis analysis;
    AnalysisSettings settings;
    settings.stereo = true;
    analysis.run(source, settings, kDt);  // the first run sizes the tables
    source.stereo = true;
    // The second run, now with a stereo source, sets up the stereo pair, so the counted runs below
    // start with every table in place.
    analysis.run(source, settings, kDt);
    const long before = allocationCount;
    for (int f = 0; f < 10; ++f) analysis.run(source, settings, kDt, &source.mono);
    EXPECT_EQ(allocationCount, before);
    EXPECT_TRUE(analysis.hasStereo());
}

TEST(MusicAnalysis, ResetsOnlyWhenTheTableChanges) {
    SpectrumAnalyzer analyzer;
    AnalysisSettings settings;
    // A sample rate of 0 must fall back to 48000.
    configureMusicAnalyzer(analyzer, settings, 0);
    EXPECT_EQ(analyzer.config().sampleRate, 48000);
    analyzer.analyzeSamples(sine(1000.0, 1.0, 48000), kDt);
    const int band = bandOf(analyzer, 1000.0);
    const float before = analyzer.frame().bands[band];
    ASSERT_GT(before, 0.1f);
    settings.sensitivityDb = 6.0f;
    settings.smoothing = 0.2f;
    configureMusicAnalyzer(analyzer, settings, 48000);
    // Sensitivity and smoothing do not change the band table, so the bands keep their values
    // exactly.
    EXPECT_EQ(analyzer.frame().bands[band], before);  // no reset: values kept
    settings.bandCount = 64;
    configureMusicAnalyzer(analyzer, settings, 48000);
    EXPECT_EQ(analyzer.frame().bands.size(), 64u);
    // A new band count rebuilds the table and clears every band to 0.
    for (float v : analyzer.frame().bands) EXPECT_EQ(v, 0.0f);
}

TEST(MusicAnalysis, StereoPairOnlyForStereoSources) {
    auto owned = std::make_unique<AudioSource>();
    AudioSource& source = *owned;
    MusicAnalysis analysis;
    AnalysisSettings settings;
    settings.stereo = true;
    // The stereo setting alone is not enough: a mono source gets no pair.
    analysis.run(source, settings, kDt);
    EXPECT_FALSE(analysis.hasStereo());
    EXPECT_EQ(analysis.left(), nullptr);
    source.stereo = true;
    analysis.run(source, settings, kDt);
    ASSERT_NE(analysis.left(), nullptr);
    settings.stereo = false;
    analysis.run(source, settings, kDt);
    // Turning the setting off removes the pair even though the source is still stereo.
    EXPECT_EQ(analysis.right(), nullptr);
}

}  // namespace
