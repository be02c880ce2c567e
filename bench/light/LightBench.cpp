// RoomLight::update per frame for 1000 LEDs: each built-in effect and the ambilight, computed from
// the analysed demo signal, turned into bytes and sent as three DNRGB datagrams every frame to a
// loopback port where nothing listens. No peer exists for this work, so no ratio is printed.
// Counts heap allocations in the steady state (target: none).
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCount.h"
#include "analysis/MusicAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"
#include "light/RoomLight.h"
#include "settings/Settings.h"

namespace {

constexpr int kFps = 60;
constexpr int kLeds = 1000;
constexpr int kAmbilight = 9;  // benchmark argument past the nine effects

struct LightFrame {
    AudioSource source;
    DemoSignal demo;
    MusicAnalysis analysis;
    AnalysisSettings analysisSettings;
    std::vector<float> mono = std::vector<float>(kDemoSampleRate / kFps), left = mono, right = mono;
    std::vector<uint8_t> edges = std::vector<uint8_t>(64 * 36 * 4);
    light::RoomLight light;
    light::LightFrameInput input;

    explicit LightFrame(int which) {
        for (size_t i = 0; i < edges.size(); ++i) edges[i] = uint8_t((i * 37) >> 3);
        Settings settings;
        settings.light_wled = true;
        settings.wled_host = "127.0.0.1";
        settings.wled_leds = kLeds;
        settings.wled_mode = which == kAmbilight ? 1 : 0;
        settings.wled_effect = which == kAmbilight ? 8 : which;
        settings.wled_shape = 2;
        settings.wled_side_left = settings.wled_side_right = 200;
        settings.wled_side_top = settings.wled_side_bottom = 300;
        light.configure(settings);
        input.palette = {Color3{0.4f, 0.6f, 1.0f}, Color3{0.65f, 0.48f, 1.0f}, Color3{1.0f, 0.56f, 0.64f}};
        input.edges = {64, 36, edges};
        input.track = "bench";
        input.dt = 0.025f;  // a send every frame: the heaviest case
    }

    // The analysis is the frame loop's own work, not the light's: it runs outside the timing.
    void analyse() {
        for (size_t at = 0; at < mono.size(); at += kMaxWriteFrames) {
            const size_t n = std::min<size_t>(kMaxWriteFrames, mono.size() - at);
            demo.render(std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n));
            writeFrames(source, std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n), true);
        }
        input.analysis = &analysis.run(source, analysisSettings, 1.0f / kFps);
    }
};

void BM_RoomLightUpdate(benchmark::State& st) {
    LightFrame frame(int(st.range(0)));
    for (int i = 0; i < 240; ++i) {  // warm up: buffers sized, the LED-count query answered
        frame.analyse();
        frame.light.update(frame.input);
        if (i == 120) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    long allocations = 0;
    for (auto _ : st) {
        st.PauseTiming();
        frame.analyse();
        st.ResumeTiming();
        const long before = heapAllocations();
        frame.light.update(frame.input);
        allocations += heapAllocations() - before;
        benchmark::DoNotOptimize(frame.light.ledBytes().data());
    }
    st.counters["allocs_per_frame"] = double(allocations) / double(st.iterations());
    st.counters["datagrams_per_frame"] = light::realtimeDatagramCount(kLeds);
    st.SetLabel(st.range(0) == kAmbilight ? "ambilight" : "effect " + std::to_string(st.range(0)));
}
BENCHMARK(BM_RoomLightUpdate)->DenseRange(0, kAmbilight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
