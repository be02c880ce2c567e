// Output backends of the audio engine: a sound-server device (PulseAudio) or an offline output
// that renders only when asked (tests, benchmarks). The interface knows no operating system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct OutputFormat {
    uint32_t sampleRate = 48000;  // frames per second
    uint32_t channels = 2;        // interleaved float32
};

// Render contract: called on the backend's audio thread with a buffer of `frames` interleaved
// float frames that it must fill completely. It must not allocate, lock, block or decode.
using RenderCallback = void (*)(void* context, float* out, uint32_t frames);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual OutputFormat format() const = 0;
    // False for the offline output: renders happen on demand on the caller's thread.
    virtual bool realtime() const = 0;
    virtual std::string deviceName() const = 0;
    // Starts the callbacks; false (with the reason logged) when the device refuses.
    virtual bool start(RenderCallback callback, void* context) = 0;
    // After return no callback runs any more.
    virtual void stop() = 0;
};

// The default sink of the sound server at its own rate, float32 stereo. Empty (with the reason
// in `error`) when no server or no sink can be reached.
std::unique_ptr<AudioOutput> openPulseOutput(std::string& error);
// Renders only through AudioEngine::renderOffline.
std::unique_ptr<AudioOutput> openOfflineOutput(OutputFormat format);
