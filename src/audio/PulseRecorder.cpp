// Connection, default-device following and stream set-up of the PulseAudio recorder.
#include "audio/PulseRecorder.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bounds both the wait for the context to become ready in connect and the wait for a stream to
// leave the creating state in openStream; with 50-ms pumps that is roughly 60 turns of the loop.
constexpr auto kReadyTimeout = std::chrono::seconds(3);

}  // namespace

// Only the main loop is created here and it lives until the destructor; the context and the stream
// come later from connect and openStream.
PulseRecorder::PulseRecorder(std::stop_token stop, PulseDevice followed)
    : stop_(std::move(stop)), followed_(followed), loop_(pa_mainloop_new()) {}

PulseRecorder::~PulseRecorder() {
    // Closes the stream, then the context, so the main loop is freed only once nothing built on it
    // remains.
    disconnect();
    pa_mainloop_free(loop_);
}

bool PulseRecorder::pump(int timeoutMs) {
    // The prepare step takes microseconds, hence the factor 1000; a negative result from any of
    // the three phases returns false, which ends the callers' waits or the recording.
    if (pa_mainloop_prepare(loop_, timeoutMs * 1000) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    return pa_mainloop_dispatch(loop_) >= 0;
}

bool PulseRecorder::connect(const char* server) {
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Pulsoria");
    if (!context_) return false;
    // With no-autospawn no server is started when none runs; on failure the context is freed
    // again, so connected() reads false.
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    const auto deadline = Clock::now() + kReadyTimeout;
    while (!stop_.stop_requested() && Clock::now() < deadline) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        // A failed or terminated context, or a failed pump, ends the wait early; the state check
        // after the loop decides the result.
        if (!PA_CONTEXT_IS_GOOD(state) || !pump(50)) break;
    }
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        disconnect();
        return false;
    }
    // Subscribes to server-facility events only, and waits until the server has answered the
    // subscription.
    pa_context_set_subscribe_callback(context_, &PulseRecorder::onEvent, this);
    finish(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
    return true;
}

void PulseRecorder::disconnect() {
    closeStream();
    if (!context_) return;
    // The callback is removed before disconnecting so no event reaches this object during
    // teardown.
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseRecorder::finish(pa_operation* operation) {
    if (!operation) return;
    // Also gives up on a stop request or a dead context; the operation is then released
    // unfinished, but exactly once.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !stop_.stop_requested() && alive()) {
        if (!pump(50)) break;
    }
    pa_operation_unref(operation);
}

namespace {

struct DefaultQuery {
    PulseDevice device;
    std::string name;
};

void readDefault(pa_context*, const pa_server_info* info, void* user) {
    auto& query = *static_cast<DefaultQuery*>(user);
    const char* name = !info                               ? nullptr
                       : query.device == PulseDevice::Sink ? info->default_sink_name
                                                           : info->default_source_name;
    // A missing reply or missing default name yields an empty string, which the microphone treats
    // as no device.
    query.name = name ? name : "";
}

}  // namespace

std::string PulseRecorder::followDefault() {
    DefaultQuery query{followed_, {}};
    finish(pa_context_get_server_info(context_, &readDefault, &query));
    // current_ is the baseline onEvent compares against, so only changes after this query raise
    // the flag.
    current_ = query.name;
    return current_;
}

// A server change may be a new default device: compare and raise the flag that ends the recording.
void PulseRecorder::onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self) {
    // Masking keeps the facility bits; events from sinks, sources or streams are ignored.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
    pa_operation* op = pa_context_get_server_info(
        context,
        [](pa_context* c, const pa_server_info* info, void* user) {
            auto& recorder = *static_cast<PulseRecorder*>(user);
            DefaultQuery query{recorder.followed_, {}};
            readDefault(c, info, &query);
            // Only sets the flag; it stays set until the owner calls clearDefaultChanged.
            if (query.name != recorder.current_) recorder.defaultChanged_ = true;
        },
        self);
    // The query is released at once; its callback still runs when the reply arrives in a later
    // pump.
    if (op) pa_operation_unref(op);
}

PulseRecorder::Opened PulseRecorder::openStream(const char* name, const pa_sample_spec& format,
                                                const pa_channel_map& channels, const std::string& device,
                                                uint32_t fragmentBytes) {
    stream_ = pa_stream_new(context_, name, &format, &channels);
    if (!stream_) return Opened::Failed;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    // Every other field is left to the server; only the fragment is asked for, e.g. 20 ms of mono
    // float at 48000 Hz is 960 frames × 4 = 3840 bytes.
    attr.fragsize = fragmentBytes;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    // A failed connect leaves stream_ set; the caller closes it after reading the error.
    if (pa_stream_connect_record(stream_, device.c_str(), &attr, flags) < 0) return Opened::Failed;
    const auto deadline = Clock::now() + kReadyTimeout;
    while (!stop_.stop_requested() && pa_stream_get_state(stream_) == PA_STREAM_CREATING && Clock::now() < deadline) {
        if (!pump(50)) break;
    }
    if (stop_.stop_requested()) {
        closeStream();
        return Opened::Stopped;
    }
    // A stream still creating at the deadline counts as failed.
    return pa_stream_get_state(stream_) == PA_STREAM_READY ? Opened::Ready : Opened::Failed;
}

void PulseRecorder::closeStream() {
    if (!stream_) return;
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}
