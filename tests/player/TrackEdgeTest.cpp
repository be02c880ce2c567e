// Track edges on click tracks made by sox (tempo, beat, confidence, sound start and end), on noise
// and on stretches too short for a tempo; the transition planner on a table of edge pairs.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/TrackEdge.h"
#include "player/TransitionPlan.h"

namespace {

constexpr double kHop = 512.0 / 44100.0;

// Mono 44.1-kHz clicks (20-ms noise bursts) at `bpm` after `silence` seconds, `seconds` long.
void makeClicks(const fs::path& file, double bpm, double silence, double seconds, const std::string& rate = "44100") {
    const double period = 60.0 / bpm;
    const int repeats = int((seconds - silence) / period);
    media::mustRun({"sox",
                    "-n",
                    "-r",
                    rate,
                    "-c",
                    "1",
                    "-b",
                    "16",
                    file.string(),
                    "synth",
                    "0.02",
                    "whitenoise",
                    "vol",
                    "0.7",
                    "pad",
                    "0",
                    std::to_string(period - 0.02),
                    "repeat",
                    std::to_string(repeats - 1),
                    "pad",
                    std::to_string(silence),
                    "0"});
}

TEST(TrackEdge, ClickTracksGiveTempoBeatAndSound) {
    TempDir dir;
    struct Case {
        double bpm, silence;
    };
    for (const Case c : {Case{90, 1.3}, Case{120, 0.45}, Case{128, 2.1}, Case{174, 0.8}}) {
        const fs::path file = dir.path() / ("clicks" + std::to_string(int(c.bpm)) + ".wav");
        makeClicks(file, c.bpm, c.silence, 40);
        const TrackEdge edge = analyzeTrackEdge(file, 0, 40);
        const double period = 60.0 / c.bpm;
        EXPECT_NEAR(edge.bpm, c.bpm, 0.5) << c.bpm;
        EXPECT_GT(edge.confidence, 0.3) << c.bpm;
        EXPECT_TRUE(edge.valid);
        EXPECT_NEAR(edge.soundStart, c.silence, kHop + 1e-9) << c.bpm;
        // The earliest beat ≥ 0 is the first click folded back by whole periods.
        const double want = std::fmod(c.silence, period);
        double diff = std::fabs(edge.beat - want);
        diff = std::min(diff, period - diff);
        EXPECT_LE(diff, kHop) << c.bpm << " BPM: beat " << edge.beat << " want " << want;
    }
}

TEST(TrackEdge, AStretchFromTheMiddleKeepsItsOffsetAndOtherRatesWork) {
    TempDir dir;
    const fs::path file = dir.path() / "clicks48k.wav";
    makeClicks(file, 120, 0.25, 60, "48000");
    const TrackEdge edge = analyzeTrackEdge(file, 20, 30);
    EXPECT_EQ(edge.from, 20);
    EXPECT_NEAR(edge.bpm, 120, 0.5);
    // Clicks at 0.25 + k × 0.5 s: 20.25 s is the first in the stretch.
    EXPECT_NEAR(edge.beat, 0.25, 512.0 / 48000 * 1.1);
    EXPECT_NEAR(edge.soundEnd, 30, 0.6);
}

TEST(TrackEdge, NoiseSilenceAndShortStretches) {
    TempDir dir;
    const fs::path noise = dir.path() / "noise.wav", shortFile = dir.path() / "short.wav",
                   silent = dir.path() / "silent.wav";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", noise.string(), "synth", "30", "pinknoise", "vol", "0.5"});
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "1", shortFile.string(), "synth", "0.5", "sine", "440"});
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "1", silent.string(), "synth", "5", "sine", "440", "vol", "0.001"});
    EXPECT_LT(analyzeTrackEdge(noise, 0, 40).confidence, 0.3);

    const TrackEdge tooShort = analyzeTrackEdge(shortFile, 0, 40);
    EXPECT_EQ(tooShort.bpm, 0);
    EXPECT_TRUE(tooShort.valid);  // it has sound, just no tempo
    EXPECT_NEAR(tooShort.soundEnd, 0.5, kHop);

    const TrackEdge quiet = analyzeTrackEdge(silent, 0, 40);  // −60 dBFS: no loud frame
    EXPECT_FALSE(quiet.valid);
    EXPECT_EQ(quiet.soundEnd, 0);

    const TrackEdge missing = analyzeTrackEdge(dir.path() / "none.wav", 12, 40);
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.from, 12);
}

TEST(TrackEdge, NonFiniteSamplesCountAsSilence) {
    std::vector<float> samples(44100 * 2, 0.0f);
    samples[1000] = NAN;
    samples[2000] = INFINITY;
    EXPECT_FALSE(analyzeEdgeSamples(samples, 44100, 0).valid);
    for (size_t i = 30000; i < 31000; ++i) samples[i] = 0.5f * float(std::sin(0.1 * double(i)));
    const TrackEdge edge = analyzeEdgeSamples(samples, 44100, 0);
    EXPECT_TRUE(edge.valid);
    EXPECT_NEAR(edge.soundStart, 30000 / 44100.0, kHop);
    EXPECT_TRUE(std::isfinite(edge.confidence));
}

TrackEdge edge(double from, double soundStart, double soundEnd, double bpm = 0, double beat = 0,
               double confidence = 0) {
    TrackEdge e;
    e.from = from;
    e.soundStart = soundStart;
    e.soundEnd = soundEnd;
    e.bpm = bpm;
    e.beat = beat;
    e.confidence = confidence;
    e.valid = soundEnd > 0;
    return e;
}

TEST(TransitionPlan, Table) {
    struct Case {
        const char* what;
        TrackEdge out;
        double duration;
        TrackEdge in;
        double crossfade;
        bool autoDj;
        double start, fade, nextOffset;
        bool aligned;
    };
    const TrackEdge none;
    const std::vector<Case> cases = {
        {"no edges: fade at the end", none, 200, none, 6, true, 194, 6, 0, false},
        {"a 20-s track fades for half its length", none, 20, none, 15, false, 10, 10, 0, false},
        {"trailing silence skipped", edge(155, 0, 40), 200, none, 6, false, 189.05, 6, 0, false},
        {"quiet intro skipped", none, 200, edge(0, 1.5, 40), 6, false, 194, 6, 1.48, false},
        {"intro at the very start", none, 200, edge(0, 0.01, 40), 6, false, 194, 6, 0, false},
        // 128 against 126 BPM (1.6 %) is matched: 6 s at 0.46875 s per beat is 3.2 bars → 3 bars = 5.625 s;
        // grid 155.1 + k × 0.46875 ≤ 200 − 5.625 → k = 83, start 194.00625; the successor's grid 0.3 +
        // j × 0.47619 with j = 0 (its sound starts at 0.2).
        {"128 and 126 BPM matched", edge(155, 0, 45, 128, 0.1, 0.8), 200, edge(0, 0.2, 40, 126, 0.3, 0.7), 6, true,
         194.00625, 5.625, 0.3, true},
        {"128 and 120 BPM not matched", edge(155, 0, 45, 128, 0.1, 0.8), 200, edge(0, 0.2, 40, 120, 0.3, 0.7), 6, true,
         194, 6, 0.18, false},
        {"low confidence not matched", edge(155, 0, 45, 128, 0.1, 0.2), 200, edge(0, 0.2, 40, 128, 0.3, 0.7), 6, true,
         194, 6, 0.18, false},
        {"crossfade without Auto-DJ not matched", edge(155, 0, 45, 128, 0.1, 0.8), 200, edge(0, 0.2, 40, 128, 0.3, 0.7),
         6, false, 194, 6, 0.18, false},
        // 120 BPM: 6 s are exactly 3 bars; grid 155 + k × 0.5 ≤ 194 → start 194.
        {"6 s at 120 BPM stay 6 s", edge(155, 0, 45, 120, 0, 0.9), 200, edge(0, 0, 40, 120, 0, 0.9), 6, true, 194, 6, 0,
         true},
        // 100 BPM: 2.5 bars round to 3 = 7.2 s; grid 155 + k × 0.6 ≤ 192.8 → k = 63, start 192.8.
        {"6 s at 100 BPM become 7.2 s", edge(155, 0, 45, 100, 0, 0.9), 200, edge(0, 0, 40, 100, 0, 0.9), 6, true, 192.8,
         7.2, 0, true},
        // The successor's sound starts at 2.1 s (entry 2.08) on a grid of 0.1 + j × 0.46875: entered at
        // the last beat before it, 0.1 + 4 × 0.46875 = 1.975.
        {"successor entered on its grid", edge(155, 0, 45, 128, 0.1, 0.8), 200, edge(0, 2.1, 40, 128, 0.1, 0.8), 6,
         true, 194.00625, 5.625, 1.975, true},
        {"successor's beat exactly at its entry", edge(155, 0, 45, 128, 0.1, 0.8), 200,
         edge(0, 0.96125, 40, 128, 0.00375, 0.8), 6, true, 194.00625, 5.625, 0.94125, true},
    };
    for (const Case& c : cases) {
        const TransitionPlan plan = planTransition(c.out, c.duration, c.in, c.crossfade, c.autoDj);
        EXPECT_NEAR(plan.start, c.start, 1e-6) << c.what;
        EXPECT_NEAR(plan.fade, c.fade, 1e-6) << c.what;
        EXPECT_NEAR(plan.nextOffset, c.nextOffset, 1e-6) << c.what;
        EXPECT_EQ(plan.beatAligned, c.aligned) << c.what;
    }
}

}  // namespace
