// The microphone through PulseAudio: a mono float record stream on the default source, run from the
// source's own thread and main loop; follows a new default source at once. The monitor of an output
// is not a microphone (the server makes it the default source when there is no input device).
#include <array>
#include <chrono>
#include <string>

#include <pulse/pulseaudio.h>

#include "audio/Microphone.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 10;
constexpr auto kSilenceAfter = std::chrono::milliseconds(60);
constexpr int64_t kMaxSilenceFrames = 8192;  // per polling cycle
constexpr auto kConnectTimeout = std::chrono::seconds(3);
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

// Everything here runs on the source's thread, including the PulseAudio callbacks (dispatched by pump).
class PulseMicrophone {
public:
    PulseMicrophone(std::stop_token stop, AudioSource& source, bool logFailures)
        : stop_(std::move(stop)), source_(source), logFailures_(logFailures), loop_(pa_mainloop_new()) {}
    ~PulseMicrophone() {
        dropContext();
        pa_mainloop_free(loop_);
    }
    PulseMicrophone(const PulseMicrophone&) = delete;
    PulseMicrophone& operator=(const PulseMicrophone&) = delete;

    void run() {
        if (!connectContext()) {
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
            defaultChanged_ = false;
        }
    }

private:
    bool pump(int timeoutMs) {
        if (pa_mainloop_prepare(loop_, timeoutMs * 1000) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    bool contextAlive() const { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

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
        while (!stop_.stop_requested() && !defaultChanged_ && contextAlive()) pump(50);
    }

    bool connectContext() {
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Pulsoria");
        if (!context_) return false;
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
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
        pa_context_set_subscribe_callback(context_, &PulseMicrophone::onEvent, this);
        finish(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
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

    void finish(pa_operation* operation) {
        if (!operation) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !stop_.stop_requested() && contextAlive()) {
            if (!pump(50)) break;
        }
        pa_operation_unref(operation);
    }

    std::string defaultSourceName() {
        std::string name;
        finish(pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* user) {
                if (info && info->default_source_name) *static_cast<std::string*>(user) = info->default_source_name;
            },
            &name));
        return name;
    }

    InputFacts inputFacts(const std::string& name) {
        InputFacts facts;
        finish(pa_context_get_source_info_by_name(
            context_, name.c_str(),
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

    // A server change may be a new default source: compare and raise the flag that ends the connection.
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* user) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
        pa_operation* op = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* self) {
                auto& microphone = *static_cast<PulseMicrophone*>(self);
                const std::string now = info && info->default_source_name ? info->default_source_name : "";
                if (now != microphone.currentSource_) microphone.defaultChanged_ = true;
            },
            user);
        if (op) pa_operation_unref(op);
    }

    Ended runConnection() {
        currentSource_ = defaultSourceName();
        if (!contextAlive()) return Ended::ServerLost;
        const InputFacts input = currentSource_.empty() ? InputFacts{} : inputFacts(currentSource_);
        if (!contextAlive()) return Ended::ServerLost;
        if (!input.found || input.monitor) {
            fail(Failure::NoDevice);
            return Ended::Failed;
        }

        const int rate = source_.sampleRate.load();
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 1};
        pa_channel_map mono;
        pa_channel_map_init_mono(&mono);
        stream_ = pa_stream_new(context_, "Pulsoria-Mikrofon", &format, &mono);
        if (!stream_) return failStart();
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &format));  // ~10 ms
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, currentSource_.c_str(), &attr, flags) < 0) return failStart();
        const auto deadline = Clock::now() + kConnectTimeout;
        while (!stop_.stop_requested() && pa_stream_get_state(stream_) == PA_STREAM_CREATING &&
               Clock::now() < deadline) {
            if (!pump(50)) break;
        }
        if (stop_.stop_requested()) {
            dropStream();
            return Ended::Stop;
        }
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return failStart();

        const pa_sample_spec* actual = pa_stream_get_sample_spec(stream_);
        logInfo("Mikrofon: {} ({} Hz)", input.description, actual ? actual->rate : format.rate);
        source_.setName(input.description);
        source_.state.store(kSourceRunning);
        return record(rate);
    }

    Ended record(int rate) {
        auto lastData = Clock::now();
        auto lastAppend = lastData;
        while (true) {
            if (stop_.stop_requested()) {
                dropStream();
                return Ended::Stop;
            }
            if (defaultChanged_) {
                dropStream();
                return Ended::DefaultChanged;
            }
            const bool pumped = pump(kPollMs);
            bool any = false;
            bool broken = !pumped;
            if (pumped && pa_stream_get_state(stream_) == PA_STREAM_READY) any = drain(broken);
            if (broken || pa_stream_get_state(stream_) != PA_STREAM_READY) {
                dropStream();
                source_.state.store(kSourceFailed);
                return contextAlive() ? Ended::Failed : Ended::ServerLost;
            }
            const auto now = Clock::now();
            if (any) {
                lastData = now;
                lastAppend = now;
            } else if (now - lastData > kSilenceAfter) {
                // A suspended or idle source may deliver nothing; silence keeps the ring current.
                const double seconds = std::chrono::duration<double>(now - lastAppend).count();
                const auto frames = std::min<int64_t>(static_cast<int64_t>(seconds * rate), kMaxSilenceFrames);
                if (frames > 0) {
                    writeMono(source_, nullptr, frames);
                    lastAppend = now;
                }
            }
        }
    }

    // The capture step: writes everything the stream holds into the mono ring. Allocates nothing.
    bool drain(bool& broken) {
        bool any = false;
        while (pa_stream_readable_size(stream_) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream_, &data, &bytes) < 0) {
                broken = true;
                return any;
            }
            if (bytes == 0) break;
            // A hole (data == null) is written as silence.
            writeMono(source_, static_cast<const float*>(data), static_cast<int64_t>(bytes / sizeof(float)));
            pa_stream_drop(stream_);
            any = true;
        }
        return any;
    }

    Ended failStart() {
        fail(Failure::NotStarting);
        dropStream();
        return contextAlive() ? Ended::Failed : Ended::ServerLost;
    }

    std::stop_token stop_;
    AudioSource& source_;
    const bool logFailures_;
    bool failureLogged_ = false;
    pa_mainloop* loop_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string currentSource_;    // the default source this connection records
    bool defaultChanged_ = false;  // set by the server-change callback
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
