// One PulseAudio main loop, context and record stream, all driven from the owning thread (the
// callbacks run inside `pump`). The system-sound capture and the microphone share it: connect,
// follow the server's default sink or source, open a stream and record until stopped, broken or
// the default changes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include <pulse/pulseaudio.h>

enum class PulseDevice { Sink, Source };

class PulseRecorder {
public:
    PulseRecorder(std::stop_token stop, PulseDevice followed);
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder&) = delete;
    PulseRecorder& operator=(const PulseRecorder&) = delete;

    // Connects to `server` (null: the default one) and listens for server changes; false when no
    // server is ready within 3 s.
    bool connect(const char* server);
    void disconnect();
    bool connected() const { return context_ != nullptr; }
    bool alive() const { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }
    pa_context* context() { return context_; }
    // The context's last error code, or PA_ERR_UNKNOWN without a context.
    int lastError() const { return context_ ? pa_context_errno(context_) : PA_ERR_UNKNOWN; }

    // One turn of the main loop: waits up to timeoutMs for events and dispatches them.
    bool pump(int timeoutMs);
    // Runs an operation to its end (or until stop or a dead context) and releases it.
    void finish(pa_operation* operation);

    // The server's default sink or source (whichever is followed), remembered as the one recorded:
    // a later change of the default raises `defaultChanged`.
    std::string followDefault();
    bool defaultChanged() const { return defaultChanged_; }
    void clearDefaultChanged() { defaultChanged_ = false; }

    enum class Opened { Ready, Stopped, Failed };
    // Opens a record stream on `device` with the given fragment size, waiting up to 3 s for it. A
    // failed stream stays until `closeStream`, so the caller can read the error first.
    Opened openStream(const char* name, const pa_sample_spec& format, const pa_channel_map& channels,
                      const std::string& device, uint32_t fragmentBytes);
    pa_stream* stream() { return stream_; }
    void closeStream();

    enum class Ended { Stop, DefaultChanged, Broken };
    // Records until a stop, a new default or a broken stream, then closes the stream, waking at
    // least every `pollMs` (so a stop is seen that soon). Every fragment goes to
    // `write(samples, frames)` (null samples for a hole, meaning silence); while nothing arrives
    // for 60 ms, silence at `rate` keeps the rings moving. `error` gets the server's code when
    // the stream broke. Allocates nothing.
    template <typename Write>
    Ended record(uint32_t rate, size_t frameBytes, int pollMs, Write&& write, int& error);

private:
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self);
    bool drain(size_t frameBytes, auto& write, int& error);

    std::stop_token stop_;
    PulseDevice followed_;
    pa_mainloop* loop_;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::string current_;          // the default device this connection records
    bool defaultChanged_ = false;  // set by the server-change callback
};

template <typename Write>
PulseRecorder::Ended PulseRecorder::record(uint32_t rate, size_t frameBytes, int pollMs, Write&& write, int& error) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kSilenceAfter = std::chrono::milliseconds(60);
    constexpr int64_t kMaxSilenceFrames = 8192;  // per polling cycle
    error = 0;
    auto lastData = Clock::now();
    auto lastAppend = lastData;
    while (true) {
        if (stop_.stop_requested() || defaultChanged_) {
            closeStream();
            return stop_.stop_requested() ? Ended::Stop : Ended::DefaultChanged;
        }
        const bool pumped = pump(pollMs);
        bool any = false;
        if (pumped && pa_stream_get_state(stream_) == PA_STREAM_READY) any = drain(frameBytes, write, error);
        if (!pumped || error != 0 || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            if (error == 0) error = lastError();
            closeStream();
            return Ended::Broken;
        }
        const auto now = Clock::now();
        if (any) {
            lastData = now;
            lastAppend = now;
        } else if (now - lastData > kSilenceAfter) {
            const double seconds = std::chrono::duration<double>(now - lastAppend).count();
            const auto frames = std::min<int64_t>(static_cast<int64_t>(seconds * rate), kMaxSilenceFrames);
            if (frames > 0) {
                write(static_cast<const float*>(nullptr), frames);
                lastAppend = now;
            }
        }
    }
}

bool PulseRecorder::drain(size_t frameBytes, auto& write, int& error) {
    bool any = false;
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) {
            error = lastError();
            return any;
        }
        if (bytes == 0) break;
        write(static_cast<const float*>(data), static_cast<int64_t>(bytes / frameBytes));
        pa_stream_drop(stream_);
        any = true;
    }
    return any;
}
