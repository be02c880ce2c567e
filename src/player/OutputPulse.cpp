// PulseAudio output: a playback stream on the default sink at the sink's rate, float32 stereo,
// driven by libpulse's threaded main loop whose thread is the engine's audio thread.
#include <algorithm>
#include <string>

#include <pulse/pulseaudio.h>

#include "platform/Log.h"
#include "player/AudioOutput.h"

namespace {

// The channel count is fixed at two, matching the stereo channel map used in start.
constexpr uint32_t kChannels = 2;
constexpr double kTargetLatencySeconds = 0.05;  // buffered ahead of the speaker
constexpr double kRequestSeconds = 0.01;        // size of one refill request

class PulseOutput final : public AudioOutput {
public:
    // loop_ is null when the main loop cannot be created; open reports that and the destructor
    // skips all teardown.
    PulseOutput() : loop_(pa_threaded_mainloop_new()) {}
    ~PulseOutput() override {
        // The stream is removed under the loop lock before the loop thread is stopped.
        stop();
        if (!loop_) return;
        // The loop thread is stopped before the context is disconnected and released, so no
        // context callback can run on a freed context.
        pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    // Connects and learns the default sink's rate and name; empty text on success.
    std::string open() {
        if (!loop_) return "PulseAudio: Hauptschleife nicht verfügbar";
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pulsoria");
        if (!context_) return "PulseAudio: kein Kontext";
        pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
        // PA_CONTEXT_NOAUTOSPAWN means no server is started if none is running.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
        if (pa_threaded_mainloop_start(loop_) < 0) return "PulseAudio: Hauptschleife startet nicht";
        // pa_threaded_mainloop_wait releases the lock while it waits; the state callback signals
        // it on each change of context state.
        pa_threaded_mainloop_lock(loop_);
        while (true) {
            pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            // A failed or terminated context ends the wait with the server's error text, and the
            // lock is released before returning.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                std::string error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
                pa_threaded_mainloop_unlock(loop_);
                return error;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        // The server info names the default sink, which the sink query then needs to learn the
        // rate and description.
        wait(pa_context_get_server_info(context_, &PulseOutput::onServerInfo, this));
        if (!sinkName_.empty())
            wait(pa_context_get_sink_info_by_name(context_, sinkName_.c_str(), &PulseOutput::onSinkInfo, this));
        pa_threaded_mainloop_unlock(loop_);
        // A missing sink or a rate still at 0 means there is nothing to play on.
        if (sinkName_.empty() || format_.sampleRate == 0) return "PulseAudio: keine Standard-Ausgabe";
        return {};
    }

    OutputFormat format() const override { return format_; }
    bool realtime() const override { return true; }
    std::string deviceName() const override { return sinkDescription_.empty() ? sinkName_ : sinkDescription_; }

    bool start(RenderCallback callback, void* context) override {
        callback_ = callback;
        callbackContext_ = context;
        pa_threaded_mainloop_lock(loop_);
        pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, format_.sampleRate, uint8_t(format_.channels)};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        stream_ = pa_stream_new(context_, "Pulsoria-Player", &sampleFormat, &map);
        bool ok = stream_ != nullptr;
        if (ok) {
            pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
            pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
            size_t frameBytes = pa_frame_size(&sampleFormat);
            pa_buffer_attr attr{};
            // uint32_t(-1) leaves those sizes to the server. Example: at 48000 Hz, a stereo
            // float32 frame is 8 bytes, so tlength is 2400 × 8 = 19200 bytes and minreq is 480 × 8
            // = 3840 bytes.
            attr.maxlength = uint32_t(-1);
            attr.prebuf = uint32_t(-1);
            attr.fragsize = uint32_t(-1);
            attr.tlength = uint32_t(kTargetLatencySeconds * format_.sampleRate) * uint32_t(frameBytes);
            attr.minreq = uint32_t(kRequestSeconds * format_.sampleRate) * uint32_t(frameBytes);
            // With PA_STREAM_ADJUST_LATENCY the server treats tlength as the overall latency to
            // aim for.
            auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
            ok = pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0;
            // The wait holds the lock, and onStreamState signals it on each change of stream state
            // until the stream is ready or fails.
            while (ok) {
                pa_stream_state_t state = pa_stream_get_state(stream_);
                if (state == PA_STREAM_READY) break;
                if (!PA_STREAM_IS_GOOD(state))
                    ok = false;
                else
                    pa_threaded_mainloop_wait(loop_);
            }
        }
        if (!ok) logError("PulseAudio: Wiedergabe-Stream startet nicht: {}", pa_strerror(pa_context_errno(context_)));
        pa_threaded_mainloop_unlock(loop_);
        // stop takes the loop lock itself, so it runs only after the lock is released.
        if (!ok) stop();
        return ok;
    }

    void stop() override {
        // Returns at once when there is no stream, so calling it again, or from the destructor
        // after a failed start, does nothing.
        if (!loop_ || !stream_) return;
        pa_threaded_mainloop_lock(loop_);
        // The callbacks are detached before disconnecting, so onWrite can no longer run for this
        // stream.
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    // Called with the loop lock held. A null operation, meaning the request was not sent, is
    // skipped.
    void wait(pa_operation* operation) {
        if (!operation) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(operation);
    }

    static void onContextState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
    }
    static void onStreamState(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
    }
    static void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        if (info && info->default_sink_name) self->sinkName_ = info->default_sink_name;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        // A nonzero eol marks the end of the list, which still signals the waiting thread; the
        // channel count stays at two whatever the sink uses.
        if (eol == 0 && info) {
            self->format_.sampleRate = info->sample_spec.rate;
            self->format_.channels = kChannels;
            if (info->description) self->sinkDescription_ = info->description;
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    // Main-loop thread: the engine renders straight into the server's buffer.
    static void onWrite(pa_stream* stream, size_t bytes, void* user) {
        auto* self = static_cast<PulseOutput*>(user);
        const size_t frameBytes = sizeof(float) * self->format_.channels;
        // The server may hand out a smaller buffer than requested. Example: with 8192 bytes
        // requested and 4096 granted, 512 frames of 8 bytes are rendered, then the loop asks again
        // for the remaining 4096 bytes.
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            // On a write error or a buffer smaller than one frame, the rest of the request is left
            // unfilled.
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < frameBytes) return;
            uint32_t frames = uint32_t(size / frameBytes);
            self->callback_(self->callbackContext_, static_cast<float*>(data), frames);
            pa_stream_write(stream, data, size_t(frames) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            // std::min keeps bytes from wrapping below zero when the granted buffer was larger
            // than the request.
            bytes -= std::min(bytes, size_t(frames) * frameBytes);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;      // guarded by the main-loop lock
    pa_stream* stream_ = nullptr;        // guarded by the main-loop lock
    // The rate stays 0 until the sink query answers.
    OutputFormat format_{0, kChannels};  // set by open()
    std::string sinkName_, sinkDescription_;
    RenderCallback callback_ = nullptr;  // set before the stream connects
    void* callbackContext_ = nullptr;
};

}  // namespace

// Returns null with the error text set when connecting fails.
std::unique_ptr<AudioOutput> openPulseOutput(std::string& error) {
    auto output = std::make_unique<PulseOutput>();
    error = output->open();
    if (!error.empty()) return nullptr;
    return output;
}
