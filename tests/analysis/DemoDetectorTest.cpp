// Feeds the demo piece, rendered offline, through the analyser at a fixed frame time and checks what
// the detectors report: tempo, beat timing, the break as calm and the drop after it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/SpectrumAnalyzer.h"
#include "audio/DemoSignal.h"

namespace {

constexpr int kFramesPerSecond = 60;
constexpr int kSamplesPerFrame = kDemoSampleRate / kFramesPerSecond;  // 800
constexpr float kDt = 1.0f / kFramesPerSecond;
constexpr double kFrameSeconds = 1.0 / kFramesPerSecond;

struct FrameRecord {
    double endSeconds;  // time of the newest sample analysed
    bool beat;
    bool drop;
    float bpm;
    float calm;
    float dynamics;
    SectionState section;
};

// Renders `seconds` of a mono signal frame by frame and records the analyser's answers.
template <class Render>
std::vector<FrameRecord> analyseOffline(double seconds, Render render) {
    SpectrumAnalyzer analyzer;
    AnalyzerConfig config;
    config.sampleRate = kDemoSampleRate;
    analyzer.configure(config);
    analyzer.reset();
    std::vector<float> history(kAnalysisSize, 0.0f);
    std::vector<float> block(kSamplesPerFrame);
    std::vector<FrameRecord> records;
    const int frames = static_cast<int>(seconds * kFramesPerSecond);
    for (int f = 0; f < frames; ++f) {
        render(block);
        history.erase(history.begin(), history.begin() + kSamplesPerFrame);
        history.insert(history.end(), block.begin(), block.end());
        const AnalysisFrame& frame = analyzer.analyzeSamples(history, kDt);
        records.push_back({(f + 1) * kFrameSeconds, frame.beat, frame.drop, frame.bpm, frame.section.calm,
                           frame.dynamics, frame.section.section});
    }
    return records;
}

std::vector<FrameRecord> analyseDemo(double seconds) {
    DemoSignal demo;
    std::vector<float> left(kSamplesPerFrame), right(kSamplesPerFrame);
    return analyseOffline(seconds, [&](std::vector<float>& mono) { demo.render(mono, left, right); });
}

// The piece: 2 s bars, bars 12-15 of every 16 are the break (24-32 s, 56-64 s, ...).
bool inBreak(double seconds) {
    return std::fmod(seconds, 32.0) >= 24.0;
}

TEST(DemoDetector, FindsTempoBeatsBreakAndDrop) {
    const auto records = analyseDemo(70.0);

    // Tempo once it has settled in the first groove.
    for (const auto& r : records) {
        if (r.endSeconds > 12.0 && r.endSeconds < 24.0) {
            ASSERT_NEAR(r.bpm, 120.0f, 1.0f) << "at " << r.endSeconds << " s";
        }
    }

    // Every reported beat in the groove lies within one frame after a kick (kicks every 0.5 s).
    int grooveBeats = 0;
    for (const auto& r : records) {
        if (!r.beat) continue;
        // The pad's F chord (175 Hz) reaches into the kick range and may mark a beat in the break.
        if (inBreak(r.endSeconds - kFrameSeconds)) continue;
        const double sinceKick = std::fmod(r.endSeconds, 0.5);
        EXPECT_LE(sinceKick, kFrameSeconds + 1e-9) << "beat at " << r.endSeconds << " s";
        ++grooveBeats;
    }
    // Nearly every kick is found (the first frames of the piece still learn the flux statistics).
    EXPECT_GE(grooveBeats, static_cast<int>(0.9 * (24 + 24 + 12) * 2));

    // Drops: exactly on the first beat after each break, nowhere else.
    std::vector<double> drops;
    for (const auto& r : records) {
        if (r.drop) drops.push_back(r.endSeconds);
    }
    ASSERT_EQ(drops.size(), 2u);
    for (double dropAt : drops) {
        const double backFromBreak = std::round(dropAt / 32.0) * 32.0;
        EXPECT_GE(dropAt, backFromBreak);
        EXPECT_LE(dropAt, backFromBreak + kFrameSeconds + 1e-9);
        // It is the first beat since the break began.
        for (const auto& r : records) {
            if (r.beat && r.endSeconds >= backFromBreak && r.endSeconds < dropAt) FAIL() << r.endSeconds;
        }
    }

    // The break reads as calm, the groove does not; the dynamics fall to a breakdown as it begins.
    double calmInBreak = 0.0, calmInGroove = 0.0, lowestDynamics = 1.0;
    int breakFrames = 0, grooveFrames = 0;
    for (const auto& r : records) {
        if (r.endSeconds >= 26.0 && r.endSeconds < 30.0) {
            calmInBreak += r.calm;
            ++breakFrames;
        } else if (r.endSeconds >= 16.0 && r.endSeconds < 24.0) {
            calmInGroove += r.calm;
            ++grooveFrames;
        }
        if (r.endSeconds >= 24.0 && r.endSeconds < 26.0) lowestDynamics = std::min<double>(lowestDynamics, r.dynamics);
    }
    calmInBreak /= breakFrames;
    calmInGroove /= grooveFrames;
    EXPECT_GT(calmInBreak, 0.3);
    EXPECT_LT(calmInGroove, 0.15);
    EXPECT_LT(lowestDynamics, 0.05);
}

// A steady kick with bass and hi-hat at 120 BPM and no break.
class SteadyTrack {
public:
    void render(std::vector<float>& out) {
        for (float& sample : out) {
            const double s = static_cast<double>(n_++) / kDemoSampleRate;
            const double sinceBeat = std::fmod(s, 0.5);
            if (sinceBeat < 1.0 / kDemoSampleRate) kickPhase_ = 0.0;
            kickPhase_ += 2.0 * M_PI * (45.0 + 95.0 * std::exp(-28.0 * sinceBeat)) / kDemoSampleRate;
            const double kick = 0.9 * std::exp(-7.0 * sinceBeat) * std::sin(kickPhase_);
            const double bass = 0.3 * std::sin(2.0 * M_PI * 55.0 * s) * std::exp(-10.0 * std::fmod(s, 0.25));
            noise_ = noise_ * 1664525u + 1013904223u;
            const double hat =
                0.1 * (static_cast<double>(noise_) / 4294967296.0 - 0.5) * std::exp(-70.0 * std::fmod(s, 0.25));
            sample = static_cast<float>(std::tanh(0.9 * (kick + bass + hat)));
        }
    }

private:
    int64_t n_ = 0;
    double kickPhase_ = 0.0;
    uint32_t noise_ = 1;
};

TEST(DemoDetector, SteadyTrackHasBeatsButNoDrop) {
    SteadyTrack track;
    const auto records = analyseOffline(40.0, [&](std::vector<float>& mono) { track.render(mono); });
    int beats = 0;
    for (const auto& r : records) {
        beats += r.beat;
        EXPECT_FALSE(r.drop) << "at " << r.endSeconds << " s";
    }
    EXPECT_GE(beats, 70);
    EXPECT_NEAR(records.back().bpm, 120.0f, 1.0f);
}

}  // namespace
