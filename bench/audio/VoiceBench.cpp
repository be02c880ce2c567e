// The voice layer's per-frame cost: the voice analyser (32 bands, 100..4000 Hz) and the detector on
// the microphone ring, against the 96-band mono music analysis measured in the same run; both count
// their heap allocations (must be 0). Only the analyses are timed: each frame's writing into the
// rings happens between two clock reads. The clock is the thread's CPU time, so other processes on
// a shared machine do not count. Reading that clock is a system call here that costs about as
// much as a third of the voice analysis; its own cost, measured between two back-to-back reads, is
// taken off every interval on both sides (and shown as "clock_us").
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCount.h"
#include "BenchRatios.h"
#include "analysis/MusicAnalysis.h"
#include "analysis/VoiceAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"

namespace {

constexpr int kFrameSamples = 800;    // one 60-FPS frame at 48 kHz
constexpr int kLoopFrames = 60 * 32;  // one full cycle of the demo piece
constexpr float kDt = 1.0f / 60.0f;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The median time between two back-to-back reads of the clock: what a timed interval holds even
// when nothing runs in it.
double clockReadCost() {
    static const double cost = [] {
        std::vector<double> gaps(20001);
        for (double& gap : gaps) {
            const double start = threadSeconds();
            gap = threadSeconds() - start;
        }
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2];
    }();
    return cost;
}

// The analysis's share of an interval from `start` to now.
double timedSince(double start) {
    return std::max(0.0, threadSeconds() - start - clockReadCost());
}

// The demo piece as music and, at a third with a 150-Hz buzz, as what a microphone hears.
struct Rings {
    std::vector<float> mono, left, right, mic;
    std::unique_ptr<AudioSource> music = std::make_unique<AudioSource>();
    std::unique_ptr<AudioSource> microphone = std::make_unique<AudioSource>();
    int frame = 0;

    Rings() : mono(kLoopFrames * kFrameSamples), left(mono.size()), right(mono.size()), mic(mono.size()) {
        DemoSignal demo;
        demo.render(mono, left, right);
        for (size_t i = 0; i < mic.size(); ++i) {
            const double phase = static_cast<double>(i % 320) / 320.0;  // 150 Hz saw
            mic[i] = 0.3f * mono[i] + 0.05f * static_cast<float>(phase - 0.5);
        }
    }
    void feed() {
        const size_t at = static_cast<size_t>(frame) * kFrameSamples;
        for (size_t part = 0; part < kFrameSamples; part += 400) {
            writeFrames(*music, {mono.data() + at + part, 400}, {left.data() + at + part, 400},
                        {right.data() + at + part, 400}, true);
            appendToRing(microphone->mono, {mic.data() + at + part, 400});
        }
        frame = (frame + 1) % kLoopFrames;
    }
};

void BM_VoiceAnalysisAndDetector(benchmark::State& state) {
    Rings rings;
    VoiceAnalysis voice;
    // The music analysis runs every frame anyway (untimed here); the voice reads its window's level.
    MusicAnalysis music;
    AnalysisSettings settings;
    settings.bandCount = 96;
    settings.stereo = false;
    for (int f = 0; f < 300; ++f) {
        rings.feed();
        music.run(*rings.music, settings, kDt);
        voice.detect(*rings.microphone, music.monoRms(), kDt);
    }
    clockReadCost();  // measured before the allocation count starts
    const long before = heapAllocations();
    for (auto _ : state) {
        rings.feed();
        music.run(*rings.music, settings, kDt);
        const double start = threadSeconds();
        benchmark::DoNotOptimize(voice.detect(*rings.microphone, music.monoRms(), kDt));
        state.SetIterationTime(timedSince(start));
    }
    const long inside = heapAllocations() - before;
    state.counters["allocations"] = static_cast<double>(inside);
    state.counters["clock_us"] = clockReadCost() * 1e6;
    if (inside != 0) state.SkipWithError("voice analysis allocated");
}
BENCHMARK(BM_VoiceAnalysisAndDetector)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MonoMusicAnalysis96(benchmark::State& state) {
    Rings rings;
    MusicAnalysis analysis;
    AnalysisSettings settings;
    settings.bandCount = 96;
    settings.stereo = false;
    for (int f = 0; f < 300; ++f) {
        rings.feed();
        analysis.run(*rings.music, settings, kDt);
    }
    clockReadCost();  // measured before the allocation count starts
    const long before = heapAllocations();
    for (auto _ : state) {
        rings.feed();
        const double start = threadSeconds();
        benchmark::DoNotOptimize(&analysis.run(*rings.music, settings, kDt));
        state.SetIterationTime(timedSince(start));
    }
    state.counters["allocations"] = static_cast<double>(heapAllocations() - before);
    state.counters["clock_us"] = clockReadCost() * 1e6;
}
BENCHMARK(BM_MonoMusicAnalysis96)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"BM_VoiceAnalysisAndDetector", "BM_MonoMusicAnalysis96",
          "voice analysis and detector per frame against the 96-band mono music analysis", false, "thread CPU time"}});
}
