// System-sound capture through PulseAudio: a record stream on the monitor of the default sink, run
// from the capture thread's own main loop; reconnects at once when the default sink changes.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include "audio/PulseRecorder.h"
#include "audio/Sources.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// At 48 kHz, 256 frames are about 5.3 ms.
constexpr uint32_t kFragmentFrames = 256;  // requested capture fragment (about 5 ms)
constexpr int kPollMs = 10;                // longest wait between two drains of the stream

std::string hexCode(int code) {
    char text[16];
    // Cast to unsigned so a negative code prints as eight hex digits.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

void requestRealtimePriority() {
    sched_param param{};
    // The return value is ignored, so a refused request leaves the thread on its normal
    // scheduling.
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 4;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused without privileges: fine
}

// Why one capture connection ended.
enum class Ended { Stop, DefaultChanged, Failed, ServerLost };

// Filled by the sink-info callback; `found` stays false when no sink answered.
struct SinkFacts {
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    std::string description;
    std::string monitor;
    pa_sample_spec sampleFormat{};
    pa_channel_map channels{};
};

// Everything here runs on the capture thread, including the PulseAudio callbacks.
class PulseCapture {
public:
    // Relies on member order: stop_ copies `stop` before pulse_ receives it by move.
    PulseCapture(std::stop_token stop, AudioSource& source, SystemCaptureOptions options)
        : stop_(stop), source_(source), options_(std::move(options)), pulse_(std::move(stop), PulseDevice::Sink) {}

    void run() {
        bool serverMissingLogged = false;
        while (!stop_.stop_requested()) {
            if (!pulse_.connected() && !pulse_.connect(options_.server.empty() ? nullptr : options_.server.c_str())) {
                source_.state.store(kSourceUnavailable);
                // Logged once per outage; a successful connect resets the flag below.
                if (!serverMissingLogged) logWarn("PulseAudio: kein Soundserver erreichbar");
                serverMissingLogged = true;
                waitBeforeRetry();
                continue;
            }
            serverMissingLogged = false;
            // Stop leaves; ServerLost drops the connection so the next pass reconnects;
            // DefaultChanged reconnects at once; Failed waits first.
            const Ended ended = runConnection();
            if (ended == Ended::Stop) break;
            if (ended == Ended::ServerLost) pulse_.disconnect();
            if (ended == Ended::DefaultChanged) {
                pulse_.clearDefaultChanged();
                continue;
            }
            waitBeforeRetry();
            // Cleared after the wait: a default change that cut the wait short is covered by the
            // next runConnection, which starts again from followDefault.
            pulse_.clearDefaultChanged();
        }
    }

private:
    // Waits up to retrySeconds in 50-ms steps; a stop or a new default sink ends the wait early.
    void waitBeforeRetry() {
        const auto end = Clock::now() + std::chrono::duration<double>(options_.retrySeconds);
        while (!stop_.stop_requested() && !pulse_.defaultChanged() && Clock::now() < end) {
            // Pumping a live context keeps callbacks running, so a default-sink change can end the
            // wait; without a server it only sleeps.
            if (pulse_.alive()) {
                pulse_.pump(50);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    SinkFacts sinkFacts(const std::string& name) {
        SinkFacts facts;
        // The callback writes into `facts` on this frame; it is returned only after finish
        // returns.
        pulse_.finish(pa_context_get_sink_info_by_name(
            pulse_.context(), name.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                // PulseAudio calls once more with eol set and no info; that call and errors are
                // ignored.
                if (eol != 0 || !info) return;
                auto& out = *static_cast<SinkFacts*>(user);
                out.found = true;
                out.index = info->index;
                out.description = info->description ? info->description : "";
                out.monitor = info->monitor_source_name ? info->monitor_source_name : "";
                out.sampleFormat = info->sample_spec;
                out.channels = info->channel_map;
            },
            &facts));
        return facts;
    }

    Ended runConnection() {
        const std::string sinkName = pulse_.followDefault();
        // After each server round trip: a dead context ends as ServerLost, which forces a full
        // reconnect.
        if (!pulse_.alive()) return Ended::ServerLost;
        // No output device: quietly retry later.
        if (sinkName.empty()) {
            source_.state.store(kSourceFailed);
            return Ended::Failed;
        }
        const SinkFacts sink = sinkFacts(sinkName);
        if (!pulse_.alive()) return Ended::ServerLost;
        if (!sink.found || sink.monitor.empty() || sink.sampleFormat.channels == 0) {
            source_.state.store(kSourceFailed);
            return Ended::Failed;
        }
        const int channels = sink.sampleFormat.channels;
        // Keeps the sink's rate and channel count but asks for native-endian float, the format
        // writeInterleaved takes.
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, sink.sampleFormat.rate, sink.sampleFormat.channels};
        const size_t frameBytes = pa_frame_size(&sampleFormat);
        const auto opened = pulse_.openStream("Pulsoria-Loopback", sampleFormat, sink.channels, sink.monitor,
                                              static_cast<uint32_t>(kFragmentFrames * frameBytes));
        if (opened == PulseRecorder::Opened::Stopped) return Ended::Stop;
        if (opened == PulseRecorder::Opened::Failed) return failInitialise();

        const std::string name = sink.description.empty() ? kDefaultOutputName : sink.description;
        // Rate and name are stored before state becomes Running, so a reader that sees Running
        // also sees them.
        source_.sampleRate.store(static_cast<int32_t>(sampleFormat.rate));
        source_.setName(name);
        source_.state.store(kSourceRunning);
        logInfo("PulseAudio-Loopback: {} ({} Hz, {} Kanäle)", name, sampleFormat.rate, channels);

        // A monitor may deliver nothing while nothing plays; the recorder's silence keeps the rings moving.
        int error = 0;
        // Blocks until a stop, a default change or a failure, which it reports through `error`.
        const auto ended = pulse_.record(
            sampleFormat.rate, frameBytes, kPollMs,
            [&](const float* samples, int64_t frames) { writeInterleaved(source_, samples, frames, channels); }, error);
        if (ended == PulseRecorder::Ended::Stop) return Ended::Stop;
        if (ended == PulseRecorder::Ended::DefaultChanged) return Ended::DefaultChanged;
        logWarn("PulseAudio: Verbindung verloren ({}), verbinde neu", hexCode(error));
        // A live context retries after the wait; a dead one is reconnected from scratch.
        return pulse_.alive() ? Ended::Failed : Ended::ServerLost;
    }

    Ended failInitialise() {
        logError("PulseAudio: Initialize fehlgeschlagen ({})", hexCode(pulse_.lastError()));
        source_.state.store(kSourceFailed);
        // Closes the half-opened stream before the retry.
        pulse_.closeStream();
        return pulse_.alive() ? Ended::Failed : Ended::ServerLost;
    }

    std::stop_token stop_;
    AudioSource& source_;
    SystemCaptureOptions options_;
    PulseRecorder pulse_;
};

}  // namespace

std::unique_ptr<AudioSource> startSystemSource(const SystemCaptureOptions& options) {
    // Returned at once under the default name; the capture thread sets name, rate and state once a
    // stream runs.
    auto source = std::make_unique<AudioSource>(kDefaultOutputName);
    // `options` is copied into the lambda, so the thread does not depend on the caller's object.
    source->startWorker([options](std::stop_token stop, AudioSource& target) {
        // pthread_self inside the worker: the priority applies to the capture thread only.
        if (options.realtimePriority) requestRealtimePriority();
        PulseCapture capture(std::move(stop), target, options);
        capture.run();
    });
    return source;
}
