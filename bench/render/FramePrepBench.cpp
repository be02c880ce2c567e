// The frame loop's own CPU time per frame outside the GPU work: the music analysis of the demo
// signal, the frame block with its accumulators and palette, the history row and the texture data
// the renderer hands to the driver. Counts heap allocations in the steady state (target: none).
#include <array>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCount.h"
#include "analysis/MusicAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"
#include "render/FrameUniforms.h"
#include "settings/Settings.h"

namespace {

constexpr int kFps = 60;

struct Frame {
    AudioSource source;
    DemoSignal demo;
    MusicAnalysis analysis;
    AnalysisSettings analysisSettings;
    Settings settings;
    FrameState state;
    HistoryRing history;
    std::vector<float> mono = std::vector<float>(kDemoSampleRate / kFps), left = mono, right = mono;
    std::array<float, kHistoryColumns * 4> historyRow{};
    std::vector<float> spectrumTexels = std::vector<float>(256 * 4);
    std::vector<float> waveformTexels = std::vector<float>(512 * 2);
    double time = 0;

    Frame() { analysisSettings.stereo = true; }

    // The demo producer's share is not the frame loop's: it runs on its own thread in the program.
    void produce() {
        for (size_t at = 0; at < mono.size(); at += kMaxWriteFrames) {
            const size_t n = std::min<size_t>(kMaxWriteFrames, mono.size() - at);
            demo.render(std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n));
            writeFrames(source, std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n), true);
        }
    }

    FrameBlock run() {
        FrameInput input;
        input.settings = &settings;
        input.dt = 1.0f / kFps;
        input.time = time += 1.0 / kFps;
        input.analysis = &analysis.run(source, analysisSettings, input.dt);
        input.left = analysis.left();
        input.right = analysis.right();
        const AnalysisFrame& a = *input.analysis;
        // Texture data as the renderer lays it out before the upload calls.
        const bool stereo = stereoPairValid(input);
        const AnalysisFrame& l = stereo ? *input.left : a;
        const AnalysisFrame& r = stereo ? *input.right : a;
        for (size_t i = 0; i < a.bands.size(); ++i) {
            spectrumTexels[i * 4] = l.bands[i];
            spectrumTexels[i * 4 + 1] = l.peaks[i];
            spectrumTexels[i * 4 + 2] = r.bands[i];
            spectrumTexels[i * 4 + 3] = r.peaks[i];
        }
        for (size_t i = 0; i < l.waveform.size() && i < 512; ++i) {
            waveformTexels[i * 2] = l.waveform[i];
            waveformTexels[i * 2 + 1] = r.waveform[i];
        }
        if (advanceHistory(history, input.dt).count > 0) buildHistoryRow(a.bands, l.bands, r.bands, historyRow);
        advanceFrameState(state, input, 0);
        return buildFrameBlock(state, input, 0, 1920, 1080, history);
    }
};

void BM_FramePreparation(benchmark::State& st) {
    Frame frame;
    for (int i = 0; i < 120; ++i) {  // warm up: band count seen, buffers sized
        frame.produce();
        frame.run();
    }
    long allocations = 0;
    for (auto _ : st) {
        st.PauseTiming();
        frame.produce();
        st.ResumeTiming();
        const long before = heapAllocations();
        benchmark::DoNotOptimize(frame.run());
        allocations += heapAllocations() - before;
    }
    st.counters["allocs_per_frame"] = double(allocations) / double(st.iterations());
}
BENCHMARK(BM_FramePreparation)->Unit(benchmark::kMicrosecond);

void BM_FrameBlockOnly(benchmark::State& st) {
    Frame frame;
    frame.produce();
    FrameInput input;
    input.settings = &frame.settings;
    input.dt = 1.0f / kFps;
    input.analysis = &frame.analysis.run(frame.source, frame.analysisSettings, input.dt);
    for (auto _ : st) {
        advanceFrameState(frame.state, input, 1);
        benchmark::DoNotOptimize(buildFrameBlock(frame.state, input, 1, 1920, 1080, frame.history));
    }
}
BENCHMARK(BM_FrameBlockOnly)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
