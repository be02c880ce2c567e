// System-sound capture through PulseAudio: a record stream on the monitor of the default sink, run
// from the capture thread's own main loop; reconnects at once when the default sink changes.
#include <chrono>
#include <cstdio>
#include <string>

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include "audio/Sources.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 10;  // longest wait between two drains of the stream
constexpr auto kSilenceAfter = std::chrono::milliseconds(60);
constexpr int64_t kMaxSilenceFrames = 8192;  // per polling cycle
constexpr uint32_t kFragmentFrames = 256;    // requested capture fragment (about 5 ms)
constexpr auto kConnectTimeout = std::chrono::seconds(3);

std::string hexCode(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

void requestRealtimePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 4;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused without privileges: fine
}

// Why one capture connection ended.
enum class Ended { Stop, DefaultChanged, Failed, ServerLost };

struct SinkFacts {
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    std::string description;
    std::string monitor;
    pa_sample_spec sampleFormat{};
    pa_channel_map channels{};
};

// Everything here runs on the capture thread, including the PulseAudio callbacks (dispatched by pump).
class PulseCapture {
public:
    PulseCapture(std::stop_token stop, AudioSource& source, SystemCaptureOptions options)
        : stop_(std::move(stop)), source_(source), options_(std::move(options)), loop_(pa_mainloop_new()) {}
    ~PulseCapture() {
        dropContext();
        pa_mainloop_free(loop_);
    }
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    void run() {
        bool serverMissingLogged = false;
        while (!stop_.stop_requested()) {
            if (!context_ && !connectContext()) {
                source_.state.store(kSourceUnavailable);
                if (!serverMissingLogged) logWarn("PulseAudio: kein Soundserver erreichbar");
                serverMissingLogged = true;
                waitBeforeRetry();
                continue;
            }
            serverMissingLogged = false;
            const Ended ended = runConnection();
            if (ended == Ended::Stop) break;
            if (ended == Ended::ServerLost) dropContext();
            if (ended == Ended::DefaultChanged) {
                defaultChanged_ = false;
                continue;
            }
            waitBeforeRetry();
            defaultChanged_ = false;
        }
    }

private:
    // One turn of the main loop: waits up to timeoutMs for events and dispatches them.
    bool pump(int timeoutMs) {
        if (pa_mainloop_prepare(loop_, timeoutMs * 1000) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    bool contextAlive() const { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

    // Waits up to retrySeconds in 50-ms steps; a stop or a new default sink ends the wait early.
    void waitBeforeRetry() {
        const auto end = Clock::now() + std::chrono::duration<double>(options_.retrySeconds);
        while (!stop_.stop_requested() && !defaultChanged_ && Clock::now() < end) {
            if (contextAlive()) {
                pump(50);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    bool connectContext() {
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Pulsoria");
        if (!context_) return false;
        const char* server = options_.server.empty() ? nullptr : options_.server.c_str();
        if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        const auto deadline = Clock::now() + kConnectTimeout;
        while (!stop_.stop_requested() && Clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state) || !pump(50)) break;
        }
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            dropContext();
            return false;
        }
        pa_context_set_subscribe_callback(context_, &PulseCapture::onEvent, this);
        finish(pa_context_subscribe(
            context_, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
            nullptr, nullptr));
        return true;
    }

    void dropContext() {
        dropStream();
        if (!context_) return;
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    void dropStream() {
        if (!stream_) return;
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Runs an operation to its end (or until stop / a dead context) and releases it.
    void finish(pa_operation* operation) {
        if (!operation) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !stop_.stop_requested() && contextAlive()) {
            if (!pump(50)) break;
        }
        pa_operation_unref(operation);
    }

    std::string defaultSinkName() {
        std::string name;
        finish(pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* user) {
                if (info && info->default_sink_name) *static_cast<std::string*>(user) = info->default_sink_name;
            },
            &name));
        return name;
    }

    SinkFacts sinkFacts(const std::string& name) {
        SinkFacts facts;
        finish(pa_context_get_sink_info_by_name(
            context_, name.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* user) {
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

    // A server change may be a new default sink: compare and raise the flag that ends the connection.
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* user) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
        pa_operation* op = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* self) {
                auto& capture = *static_cast<PulseCapture*>(self);
                const std::string now = info && info->default_sink_name ? info->default_sink_name : "";
                if (now != capture.currentSink_) capture.defaultChanged_ = true;
            },
            user);
        if (op) pa_operation_unref(op);
    }

    Ended runConnection() {
        currentSink_ = defaultSinkName();
        if (!contextAlive()) return Ended::ServerLost;
        // No output device: quietly retry later.
        if (currentSink_.empty()) {
            source_.state.store(kSourceFailed);
            return Ended::Failed;
        }
        const SinkFacts sink = sinkFacts(currentSink_);
        if (!contextAlive()) return Ended::ServerLost;
        if (!sink.found || sink.monitor.empty() || sink.sampleFormat.channels == 0) {
            source_.state.store(kSourceFailed);
            return Ended::Failed;
        }
        const int channels = sink.sampleFormat.channels;
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, sink.sampleFormat.rate, sink.sampleFormat.channels};
        stream_ = pa_stream_new(context_, "Pulsoria-Loopback", &sampleFormat, &sink.channels);
        if (!stream_) return failInitialise();
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(kFragmentFrames * pa_frame_size(&sampleFormat));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, sink.monitor.c_str(), &attr, flags) < 0) return failInitialise();
        while (!stop_.stop_requested() && pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
            if (!pump(50)) break;
        }
        if (stop_.stop_requested()) return endStop();
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return failInitialise();

        const std::string name = sink.description.empty() ? kDefaultOutputName : sink.description;
        source_.sampleRate.store(static_cast<int32_t>(sampleFormat.rate));
        source_.setName(name);
        source_.state.store(kSourceRunning);
        logInfo("PulseAudio-Loopback: {} ({} Hz, {} Kanäle)", name, sampleFormat.rate, channels);

        const size_t frameBytes = pa_frame_size(&sampleFormat);
        auto lastData = Clock::now();
        auto lastAppend = lastData;
        while (true) {
            if (stop_.stop_requested()) return endStop();
            if (defaultChanged_) {
                dropStream();
                return Ended::DefaultChanged;
            }
            const bool pumped = pump(kPollMs);
            bool any = false;
            int error = 0;
            if (pumped && pa_stream_get_state(stream_) == PA_STREAM_READY) any = drain(channels, frameBytes, error);
            if (!pumped || error != 0 || pa_stream_get_state(stream_) != PA_STREAM_READY) {
                const int code = error != 0 ? error : (context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN);
                logWarn("PulseAudio: Verbindung verloren ({}), verbinde neu", hexCode(code));
                dropStream();
                return contextAlive() ? Ended::Failed : Ended::ServerLost;
            }
            const auto now = Clock::now();
            if (any) {
                lastData = now;
                lastAppend = now;
            } else if (now - lastData > kSilenceAfter) {
                // A monitor may deliver nothing while nothing plays; silence keeps the rings moving.
                const double seconds = std::chrono::duration<double>(now - lastAppend).count();
                const auto frames =
                    std::min<int64_t>(static_cast<int64_t>(seconds * sampleFormat.rate), kMaxSilenceFrames);
                if (frames > 0) {
                    writeInterleaved(source_, nullptr, frames, channels);
                    lastAppend = now;
                }
            }
        }
    }

    // Writes everything the stream holds; returns whether anything arrived.
    bool drain(int channels, size_t frameBytes, int& error) {
        bool any = false;
        while (pa_stream_readable_size(stream_) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream_, &data, &bytes) < 0) {
                error = pa_context_errno(context_);
                return any;
            }
            if (bytes == 0) break;
            // A hole (data == null) is written as silence.
            writeInterleaved(source_, static_cast<const float*>(data), static_cast<int64_t>(bytes / frameBytes),
                             channels);
            pa_stream_drop(stream_);
            any = true;
        }
        return any;
    }

    Ended failInitialise() {
        const int code = context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN;
        logError("PulseAudio: Initialize fehlgeschlagen ({})", hexCode(code));
        source_.state.store(kSourceFailed);
        dropStream();
        return contextAlive() ? Ended::Failed : Ended::ServerLost;
    }

    Ended endStop() {
        dropStream();
        return Ended::Stop;
    }

    std::stop_token stop_;
    AudioSource& source_;
    SystemCaptureOptions options_;
    pa_mainloop* loop_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string currentSink_;      // the default sink this connection records
    bool defaultChanged_ = false;  // set by the server-change callback
};

}  // namespace

std::unique_ptr<AudioSource> startSystemSource(const SystemCaptureOptions& options) {
    auto source = std::make_unique<AudioSource>(kDefaultOutputName);
    source->startWorker([options](std::stop_token stop, AudioSource& target) {
        if (options.realtimePriority) requestRealtimePriority();
        PulseCapture capture(std::move(stop), target, options);
        capture.run();
    });
    return source;
}
