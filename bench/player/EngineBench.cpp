// Cost of the output callback with two voices (44.1 kHz sources resampled to 48 kHz, one fading)
// and the analysis tap: 10-ms callbacks, reported as the share of one core (target: under 2 %).
// Also checks that memory stays flat over a long play.
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "player/AudioEngine.h"
#include "player/Equalizer.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kCallbackFrames = 480;  // 10 ms

// An endless 44.1 kHz stereo tone: stands in for a file of any length.
class EndlessTone final : public AudioDecoder {
public:
    explicit EndlessTone(double hz) : hz_(hz) {
        format_.channels = 2;
        format_.sampleRate = 44100;
        format_.channelMap = standardChannelMap(2);
    }
    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        for (uint64_t i = 0; i < frameCount; ++i) {
            float v = float(0.3 * std::sin(2 * M_PI * hz_ * double(cursor_ + i) / 44100.0));
            out[i * 2] = v;
            out[i * 2 + 1] = -v;
        }
        cursor_ += frameCount;
        framesRead = frameCount;
        return DecodeResult::Success;
    }
    DecodeResult seek(uint64_t frame) override {
        cursor_ = frame;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t&) const override { return DecodeResult::NotImplemented; }

private:
    DecodedFormat format_;
    double hz_;
    uint64_t cursor_ = 0;
};

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_OutputCallbackTwoVoicesResampledWithTap(benchmark::State& state) {
    AudioEngine engine(openOfflineOutput({kRate, 2}));
    VoiceId a = engine.addVoice(std::make_unique<EndlessTone>(440));
    VoiceId b = engine.addVoice(std::make_unique<EndlessTone>(660));
    engine.startVoice(a);
    engine.startVoice(b);
    engine.fadeVoice(b, 0.0f, 0, uint64_t(kRate) * 3600);  // a fade runs the whole time
    engine.setMasterVolume(0.8f);
    float out[kCallbackFrames * 2];
    engine.renderOffline(out, kCallbackFrames);
    for (auto _ : state) {
        // Offline rendering waits for the decode workers; keep that wait out of the figure.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.ResumeTiming();
        engine.renderOffline(out, kCallbackFrames);
        benchmark::DoNotOptimize(out);
    }
    state.counters["core_percent"] =
        benchmark::Counter(double(state.iterations()) * (double(kCallbackFrames) / kRate) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OutputCallbackTwoVoicesResampledWithTap)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same callback with the equaliser active in all ten bands between the mix and the master volume.
void BM_OutputCallbackTwoVoicesWithEqualizer(benchmark::State& state) {
    Equalizer eq;  // outlives the engine's use of it
    eq.setSampleRate(kRate);
    eq.setEq({5, 4, 2, -1, -2, -1, 2, 3, 4, 4}, true);
    AudioEngine engine(openOfflineOutput({kRate, 2}));
    engine.setMixStage(&eq);
    VoiceId a = engine.addVoice(std::make_unique<EndlessTone>(440));
    VoiceId b = engine.addVoice(std::make_unique<EndlessTone>(660));
    engine.startVoice(a);
    engine.startVoice(b);
    engine.fadeVoice(b, 0.0f, 0, uint64_t(kRate) * 3600);
    float out[kCallbackFrames * 2];
    engine.renderOffline(out, kCallbackFrames);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.ResumeTiming();
        engine.renderOffline(out, kCallbackFrames);
        benchmark::DoNotOptimize(out);
    }
    state.counters["core_percent"] =
        benchmark::Counter(double(state.iterations()) * (double(kCallbackFrames) / kRate) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OutputCallbackTwoVoicesWithEqualizer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MemoryOverALongPlay(benchmark::State& state) {
    long growth = 0;
    for (auto _ : state) {
        AudioEngine engine(openOfflineOutput({kRate, 2}));
        VoiceId a = engine.addVoice(std::make_unique<EndlessTone>(440));
        engine.startVoice(a);
        std::vector<float> out(4800 * 2);
        for (int i = 0; i < 600; ++i) engine.renderOffline(out.data(), 4800);  // the first minute
        const long afterOneMinute = residentKilobytes();
        for (int i = 0; i < 600 * 19; ++i) engine.renderOffline(out.data(), 4800);  // twenty minutes in all
        growth = residentKilobytes() - afterOneMinute;
    }
    state.counters["rss_growth_kB_1_to_20_min"] = double(growth);
}
BENCHMARK(BM_MemoryOverALongPlay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
