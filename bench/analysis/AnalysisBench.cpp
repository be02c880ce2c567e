// One frame's music analysis: mono, left and right at 96 bands on the demo piece, with a count of heap
// allocations made inside the analyses (must be 0).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCount.h"
#include "analysis/MusicAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"

namespace {

constexpr int kFrameSamples = 800;  // one 60-FPS frame at 48 kHz

// Timed per frame: writing one frame of the piece into the rings (as the producer would) and the
// three analyses.
void BM_ThreeAnalysesPerFrame(benchmark::State& state) {
    constexpr int kLoopFrames = 60 * 32;  // one full 32-s cycle of the piece, rendered up front
    std::vector<float> mono(kLoopFrames * kFrameSamples), left(mono.size()), right(mono.size());
    DemoSignal demo;
    demo.render(mono, left, right);
    auto source = std::make_unique<AudioSource>();
    MusicAnalysis analysis;
    AnalysisSettings settings;
    settings.bandCount = 96;
    settings.stereo = true;
    int frame = 0;
    auto feed = [&] {
        const size_t at = static_cast<size_t>(frame) * kFrameSamples;
        for (size_t part = 0; part < kFrameSamples; part += 400) {
            writeFrames(*source, {mono.data() + at + part, 400}, {left.data() + at + part, 400},
                        {right.data() + at + part, 400}, true);
        }
        frame = (frame + 1) % kLoopFrames;
    };
    for (int f = 0; f < 300; ++f) {  // five seconds in, so the detectors run as in a piece
        feed();
        analysis.run(*source, settings, 1.0f / 60.0f);
    }
    const long before = heapAllocations();
    for (auto _ : state) {
        feed();
        const AnalysisFrame& result = analysis.run(*source, settings, 1.0f / 60.0f);
        benchmark::DoNotOptimize(&result);
    }
    const long inside = heapAllocations() - before;
    state.counters["allocations"] = static_cast<double>(inside);
    if (inside != 0) state.SkipWithError("analysis allocated");
}
BENCHMARK(BM_ThreeAnalysesPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
