// Run by microphone_capture.sh under a private PulseAudio daemon: the microphone capture's share of a
// core and its heap allocations while it records a null source for five seconds, and the delay from
// the onset of synthetic speech at a pipe source to a voice presence above 0.5.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "AllocationCount.h"
#include "analysis/VoiceAnalysis.h"
#include "audio/Microphone.h"
#include "audio/Sources.h"
#include "media/MediaTools.h"

namespace {

using Clock = std::chrono::steady_clock;

// User and kernel CPU seconds of this process so far.
struct CpuTimes {
    double user = 0, system = 0;
};
CpuTimes processCpu() {
    rusage usage{};
    // RUSAGE_SELF covers all threads of the process, so the microphone's capture thread is
    // included.
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

bool measureCaptureCost() {
    // The null source is made the default so that the microphone opened next records it; either
    // pactl failing ends the measurement.
    if (media::run({"pactl", "load-module", "module-null-source", "source_name=bench", "description=Bench"}) != 0 ||
        media::run({"pactl", "set-default-source", "bench"}) != 0)
        return false;
    auto microphone = openMicrophone(48000, true);
    if (microphone->state.load() != kSourceRunning) return false;
    // Waiting a second keeps start-up work out of the measured window.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = 5.0;
    const long allocationsBefore = heapAllocations();
    // The difference in frames written over the window gives the capture rate, about 48000
    // frames/s when capture keeps up.
    const int64_t framesBefore = microphone->mono.written.load();
    const CpuTimes cpuBefore = processCpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const CpuTimes cpuAfter = processCpu();
    const double user = cpuAfter.user - cpuBefore.user, system = cpuAfter.system - cpuBefore.system;
    const long allocations = heapAllocations() - allocationsBefore;
    const int64_t frames = microphone->mono.written.load() - framesBefore;
    // For example, 0.05 CPU seconds over 5 s prints 1.000 % of a core.
    std::printf("capture_cpu %.3f %%_of_a_core\n", 100.0 * (user + system) / seconds);
    std::printf("capture_cpu_user %.3f %%_of_a_core\n", 100.0 * user / seconds);
    std::printf("capture_cpu_kernel %.3f %%_of_a_core\n", 100.0 * system / seconds);
    std::printf("capture_allocations %ld count\n", allocations);
    std::printf("capture_rate %.0f frames/s\n", double(frames) / seconds);
    return true;
}

// Speech from espeak-ng at 48 kHz; empty when the tools are missing.
std::vector<float> speech(const std::string& folder) {
    const std::string wav = folder + "/speech.wav", raw = folder + "/speech.raw";
    if (media::run({"espeak-ng", "-v", "de", "-s", "140", "-w", wav, "Hallo, eins, zwei"}) != 0) return {};
    // Converts to raw 32-bit little-endian float mono at 48 kHz, normalised to a peak of -6 dB.
    if (media::run({"sox", wav, "-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32", "-L", "-t", "raw", raw,
                    "gain", "-n", "-6"}) != 0)
        return {};
    const std::string bytes = media::readFile(raw);
    // Integer division drops any trailing partial sample.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

bool measurePresenceDelay(const std::string& folder) {
    const std::vector<float> voice = speech(folder);
    if (voice.empty()) return false;
    size_t onset = 0;
    while (onset < voice.size() && std::fabs(voice[onset]) < 0.05f) ++onset;
    const std::string fifo = folder + "/mic.fifo";
    if (media::run({"pactl", "load-module", "module-pipe-source", "source_name=voice", "file=" + fifo,
                    "format=float32le", "rate=48000", "channels=1"}) != 0 ||
        media::run({"pactl", "set-default-source", "voice"}) != 0)
        return false;
    // Opening a FIFO for writing blocks until a reader has it open, so this waits for the pipe
    // source.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;

    // The writer: 10-ms blocks in real time, silence for a second, then the speech.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> onsetNs{0};
    std::thread writer([&] {
        std::vector<float> block(480);
        // 48000 samples is the one second of silence at 48 kHz before the speech.
        const int64_t start = 48000;
        auto deadline = Clock::now();
        for (int64_t first = 0; !stop; first += 480) {
            for (size_t i = 0; i < block.size(); ++i) {
                // `at` is negative during the leading silence and past the end after the speech,
                // and both give zero.
                const int64_t at = first + int64_t(i) - start;
                block[i] = at >= 0 && at < int64_t(voice.size()) ? voice[size_t(at)] : 0.0f;
            }
            const int64_t onsetFrame = start + int64_t(onset);
            // The onset time is estimated as now plus its offset inside this block; an offset of
            // 240 samples adds 5000 µs.
            if (onsetFrame >= first && onsetFrame < first + 480)
                onsetNs = (Clock::now() + std::chrono::microseconds((onsetFrame - first) * 1000000 / 48000))
                              .time_since_epoch()
                              .count();
            // A failed write ends the writer, for instance once the reader is gone.
            if (::write(fd, block.data(), block.size() * sizeof(float)) < 0) break;
            // The deadline moves 10 ms per 480-sample block (480 / 48000 s), so sleep overshoot
            // does not build up and the feed keeps real time.
            deadline += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(deadline);
        }
    });

    auto music = std::make_unique<AudioSource>();  // no music: the echo ratio never forms
    MicrophoneKeeper keeper;
    VoiceAnalysis analysis;
    const auto origin = Clock::now();
    auto last = origin;
    double delayMs = -1;
    while (Clock::now() - origin < std::chrono::seconds(4) && delayMs < 0) {
        const auto now = Clock::now();
        keeper.update(true, 0, 48000, std::chrono::duration<double>(now - origin).count());
        const VoiceRecord* record = keeper.running() ? analysis.detect(*keeper.source(), rmsLevel(*music),
                                                                       std::chrono::duration<float>(now - last).count())
                                                     : nullptr;
        last = now;
        // Requiring `onsetNs` to be set ignores any presence reported before the speech block has
        // been written.
        if (record && record->presence > 0.5f && onsetNs != 0)
            delayMs = double(now.time_since_epoch().count() - onsetNs.load()) / 1e6;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // The writer checks `stop` once per block, so it ends within about 10 ms.
    stop = true;
    writer.join();
    ::close(fd);
    // No presence above 0.5 within four seconds means no delay to report.
    if (delayMs < 0) return false;
    std::printf("speech_to_presence %.1f ms\n", delayMs);
    return true;
}

}  // namespace

int main() {
    char folder[] = "/tmp/pulsoria-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in `folder` itself, which is why it is a writable array.
    if (!::mkdtemp(folder)) return 1;
    const bool cost = measureCaptureCost();
    // Both measurements run even if the first fails; each sets its own default source.
    const bool delay = measurePresenceDelay(folder);
    media::run({"rm", "-rf", folder});
    if (!cost) std::fprintf(stderr, "the capture could not be measured\n");
    if (!delay) std::fprintf(stderr, "the speech delay could not be measured\n");
    // Success only when both measurements produced figures.
    return cost && delay ? 0 : 1;
}
