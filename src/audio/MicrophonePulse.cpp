// The microphone through PulseAudio: a mono float record stream on the default source, run from the
// source's own thread and main loop; follows a new default source at once. The monitor of an output
// is not a microphone (the server makes it the default source when there is no input device).
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "audio/Microphone.h"
#include "audio/PulseRecorder.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// The voice layer reacts within a frame or two; 20-ms fragments and a 25-ms poll keep the capture
// thread's wake-ups (its whole cost) at about 50 a second.
constexpr auto kFragment = 20 * PA_USEC_PER_MSEC;
constexpr int kPollMs = 25;
constexpr auto kOpenTimeout = std::chrono::seconds(8);  // longest wait for the first attempt

const std::array<float, kMaxWriteFrames> kSilence{};

// Writes mono samples in producer-sized pieces; left and right stay silent. A null `samples`
// writes silence.
void writeMono(AudioSource& source, const float* samples, int64_t frames) {
    while (frames > 0) {
        const auto block = static_cast<size_t>(std::min<int64_t>(frames, kMaxWriteFrames));
        appendToRing(source.mono, {samples ? samples : kSilence.data(), block});
        if (samples) samples += block;
        frames -= static_cast<int64_t>(block);
    }
}

enum class Ended { Stop, DefaultChanged, Failed, ServerLost };
enum class Failure { NoDevice, NotStarting };

struct InputFacts {
    bool found = false;
    bool monitor = false;  // the monitor of an output: not a microphone
    std::string description;
};

// Everything here runs on the source's thread, including the PulseAudio callbacks.
class PulseMicrophone {
public:
    PulseMicrophone(std::stop_token stop, AudioSource& source, bool logFailures)
        : stop_(stop), source_(source), logFailures_(logFailures), pulse_(std::move(stop), PulseDevice::Source) {}

    void run() {
        if (!pulse_.connect(nullptr)) {
            fail(Failure::NoDevice);
            return;  // without a server the housekeeping's retry opens anew
        }
        while (!stop_.stop_requested()) {
            const Ended ended = runConnection();
            if (ended == Ended::Stop) return;
            if (ended == Ended::ServerLost) {
                source_.state.store(kSourceFailed);
                return;
            }
            if (ended == Ended::Failed) waitForNewDefault();
            pulse_.clearDefaultChanged();
        }
    }

private:
    // Logs a failure once per open (when asked to) and marks the source failed.
    void fail(Failure failure) {
        if (logFailures_ && !failureLogged_) {
            if (failure == Failure::NoDevice)
                logWarn("Kein Mikrofon verfügbar");
            else
                logWarn("Mikrofon lässt sich nicht starten (Zugriff gesperrt?)");
            failureLogged_ = true;
        }
        source_.state.store(kSourceFailed);
    }

    void waitForNewDefault() {
        while (!stop_.stop_requested() && !pulse_.defaultChanged() && pulse_.alive()) pulse_.pump(50);
    }

    InputFacts inputFacts(const std::string& name) {
        InputFacts facts;
        pulse_.finish(pa_context_get_source_info_by_name(
            pulse_.context(), name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* user) {
                if (eol != 0 || !info) return;
                auto& out = *static_cast<InputFacts*>(user);
                out.found = true;
                out.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                out.description = info->description ? info->description : (info->name ? info->name : "");
            },
            &facts));
        return facts;
    }

    Ended runConnection() {
        const std::string sourceName = pulse_.followDefault();
        if (!pulse_.alive()) return Ended::ServerLost;
        const InputFacts input = sourceName.empty() ? InputFacts{} : inputFacts(sourceName);
        if (!pulse_.alive()) return Ended::ServerLost;
        if (!input.found || input.monitor) {
            fail(Failure::NoDevice);
            return Ended::Failed;
        }

        const int rate = source_.sampleRate.load();
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 1};
        pa_channel_map mono;
        pa_channel_map_init_mono(&mono);
        const auto opened = pulse_.openStream("Pulsoria-Mikrofon", format, mono, sourceName,
                                              static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &format)));
        if (opened == PulseRecorder::Opened::Stopped) return Ended::Stop;
        if (opened == PulseRecorder::Opened::Failed) {
            fail(Failure::NotStarting);
            pulse_.closeStream();
            return pulse_.alive() ? Ended::Failed : Ended::ServerLost;
        }

        const pa_sample_spec* actual = pa_stream_get_sample_spec(pulse_.stream());
        logInfo("Mikrofon: {} ({} Hz)", input.description, actual ? actual->rate : format.rate);
        source_.setName(input.description);
        source_.state.store(kSourceRunning);

        // A suspended or idle source may deliver nothing; the recorder's silence keeps the ring current.
        int error = 0;
        const auto ended = pulse_.record(
            format.rate, sizeof(float), kPollMs,
            [&](const float* samples, int64_t frames) { writeMono(source_, samples, frames); }, error);
        if (ended == PulseRecorder::Ended::Stop) return Ended::Stop;
        if (ended == PulseRecorder::Ended::DefaultChanged) return Ended::DefaultChanged;
        source_.state.store(kSourceFailed);
        return pulse_.alive() ? Ended::Failed : Ended::ServerLost;
    }

    std::stop_token stop_;
    AudioSource& source_;
    const bool logFailures_;
    bool failureLogged_ = false;
    PulseRecorder pulse_;
};

}  // namespace

std::unique_ptr<AudioSource> openMicrophone(int sampleRate, bool logFailures) {
    auto source = std::make_unique<AudioSource>();
    source->sampleRate.store(sampleRate > 0 ? sampleRate : 48000);
    source->stereo.store(false);
    source->startWorker([logFailures](std::stop_token stop, AudioSource& target) {
        PulseMicrophone microphone(std::move(stop), target, logFailures);
        microphone.run();
    });
    // The first attempt is bounded by the connect and stream timeouts; the caller sees its outcome.
    const auto deadline = Clock::now() + kOpenTimeout;
    while (source->state.load() == kSourceStarting && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return source;
}
