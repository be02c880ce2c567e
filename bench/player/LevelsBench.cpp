// Costs of the level and transition work: the equaliser per 10-ms block at 48 kHz stereo with ten
// active bands (and its allocations, which must be 0), our loudness meter against libebur128 on
// the same decoded minute of audio in the same run, and the edge analysis of one hand-over
// (45 s + 40 s of a 44.1-kHz MP3).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include "AllocationCount.h"
#include "BenchRatios.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/DecodeFile.h"
#include "player/Equalizer.h"
#include "player/LoudnessMeter.h"
#include "player/TrackEdge.h"

namespace {

struct Fixture {
    TempDir dir;
    std::vector<float> minute;  // one minute of 44.1-kHz stereo pink noise, decoded
    fs::path outgoing, incoming;
};
Fixture* gFixture = nullptr;

void BM_EqualizerBlock48kStereoTenBands(benchmark::State& state) {
    Equalizer eq;
    eq.setSampleRate(48000);
    eq.setEq({5, 4, 2, -1, -2, -1, 2, 3, 4, 4}, true);  // "Rock": every band active
    std::vector<float> block(480 * 2);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float((i * 7919) % 1000) / 2000.0f - 0.25f;
    eq.process(block.data(), 480, 2);
    const long before = heapAllocations();
    for (auto _ : state) {
        eq.process(block.data(), 480, 2);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["allocations"] = double(heapAllocations() - before);
}

void BM_LoudnessMeterOurs(benchmark::State& state) {
    const std::vector<float>& audio = gFixture->minute;
    for (auto _ : state) {
        LoudnessMeter meter(44100, 2);
        meter.add(audio.data(), audio.size() / 2);
        benchmark::DoNotOptimize(meter.integratedLufs());
    }
}

void BM_LoudnessMeterLibebur128(benchmark::State& state) {
    const std::vector<float>& audio = gFixture->minute;
    for (auto _ : state) {
        ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_I);
        ebur128_add_frames_float(st, audio.data(), audio.size() / 2);
        double lufs = 0;
        ebur128_loudness_global(st, &lufs);
        benchmark::DoNotOptimize(lufs);
        ebur128_destroy(&st);
    }
}

void BM_TrackEdgesOfOneHandOver(benchmark::State& state) {
    for (auto _ : state) {
        TrackEdge out = analyzeTrackEdge(gFixture->outgoing, 150, 45);
        TrackEdge in = analyzeTrackEdge(gFixture->incoming, 0, 40);
        benchmark::DoNotOptimize(out.bpm + in.bpm);
    }
}

void makeFixture(Fixture& f) {
    const fs::path noise = f.dir.path() / "noise.wav";
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", noise.string(), "synth", "60", "pinknoise", "vol", "0.4"});
    uint32_t rate = 0, channels = 0;
    decodeFile(noise, rate, channels, nullptr, [&](const float* p, uint64_t n) {
        f.minute.insert(f.minute.end(), p, p + n * 2);
        return true;
    });
    // Music-like material for the edges: a beat of low and high bursts over a tone, as MP3.
    const fs::path beat = f.dir.path() / "beat.wav";
    media::mustRun({"sox",  "-n",   "-r",   "44100", "-c",      "2",   beat.string(), "synth", "0.46875", "sine", "60",
                    "sine", "3000", "fade", "0",     "0.46875", "0.4", "repeat",      "415",   "vol",     "0.5"});
    f.outgoing = f.dir.path() / "out.mp3";
    f.incoming = f.dir.path() / "in.mp3";
    media::mustRun({"lame", "--quiet", "-V", "2", beat.string(), f.outgoing.string()});
    media::mustRun({"lame", "--quiet", "-V", "4", beat.string(), f.incoming.string()});
}

}  // namespace

int main(int argc, char** argv) {
    Fixture fixture;
    gFixture = &fixture;
    makeFixture(fixture);
    benchmark::RegisterBenchmark("equalizer/10ms_48k_stereo_10_bands", BM_EqualizerBlock48kStereoTenBands)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("loudness/ours_1min", BM_LoudnessMeterOurs)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("loudness/libebur128_1min", BM_LoudnessMeterLibebur128)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    benchmark::RegisterBenchmark("edges/one_hand_over_45s_40s_mp3", BM_TrackEdgesOfOneHandOver)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return runWithRatios(
        argc, argv, {{"loudness/ours_1min", "loudness/libebur128_1min", "loudness meter 1 min vs libebur128", true}});
}
