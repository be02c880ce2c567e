// Source selection for the frame loop and the demo-signal producer thread.
#include "audio/Sources.h"

#include <array>
#include <chrono>

#include "audio/DemoSignal.h"

namespace {

// 480 frames = 48000 Hz × 0.010 s.
constexpr int kDemoBlockFrames = 480;  // 10 ms at 48000 Hz

void runDemo(std::stop_token stop, AudioSource& source) {
    source.sampleRate.store(kDemoSampleRate);
    source.setName(kDemoSourceName);
    source.state.store(kSourceRunning);
    DemoSignal signal;
    // One array split into three adjacent spans, so each block is rendered without allocating.
    std::array<float, 3 * kDemoBlockFrames> buffer;
    const std::span<float> mono(buffer.data(), kDemoBlockFrames);
    const std::span<float> left(buffer.data() + kDemoBlockFrames, kDemoBlockFrames);
    const std::span<float> right(buffer.data() + 2 * kDemoBlockFrames, kDemoBlockFrames);
    // Absolute deadlines, so the piece keeps its tempo however late a wake-up is.
    auto deadline = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        signal.render(mono, left, right);
        writeFrames(source, mono, left, right, true);
        // Advancing an absolute deadline makes a late wake-up shorten the next sleep; if far
        // behind, sleep_until returns at once until the blocks catch up.
        deadline += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(deadline);
    }
}

}  // namespace

std::unique_ptr<AudioSource> startDemoSource() {
    auto source = std::make_unique<AudioSource>(kDemoSourceName);
    source->startWorker(runDemo);
    return source;
}

std::unique_ptr<AudioSource> makeAudioSource(int audioSourceSetting) {
    // Every value other than 1, including 2 or negative ones, selects system sound.
    return audioSourceSetting == 1 ? startDemoSource() : startSystemSource();
}

AnalysisInput chooseAnalysisInput(int audioSourceSetting, bool playerPlaying, bool captureRunning, float capturePeak,
                                  float playerPeak) {
    if (audioSourceSetting != 0 || !playerPlaying) return AnalysisInput::Capture;
    // Example: capturePeak 0 with playerPeak 0.01 picks the player ring; capturePeak exactly 1e-6
    // is not below the limit, so the capture stays.
    const bool captureMissesPlayer = !captureRunning || (capturePeak < 1e-6f && playerPeak > 1e-4f);
    return captureMissesPlayer ? AnalysisInput::PlayerRing : AnalysisInput::Capture;
}
