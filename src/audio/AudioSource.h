// Audio input: lock-free sample rings fed by one producer each (system-sound capture, the demo signal,
// the player's analysis tap, the microphone). The frame loop reads them for analysis and never blocks
// a producer. This header is the subsystem's public face together with "audio/Sources.h".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "audio/SampleRing.h"

// Values of AudioSource::state.
enum AudioSourceState : int32_t {
    kSourceStarting = 0,     // created, nothing flowing yet
    kSourceRunning = 1,      // samples flow
    kSourceFailed = 2,       // no device or a failure; the producer retries
    kSourceUnavailable = 3,  // no sound server can be reached on this system; the producer retries
};

// Mono, left and right rings plus what the producer knows about them. Lives on the heap (see
// makeAudioSource), never copied or moved; destroying it stops and joins the producer thread first.
class alignas(64) AudioSource {
public:
    AudioSource() = default;
    explicit AudioSource(std::string name) : name_(std::move(name)) {}
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    SampleRing mono;   // mean of all channels
    SampleRing left;   // channel 0
    SampleRing right;  // channel 1, or mono for a one-channel producer

    // Written by the producer, read once per frame by readers.
    std::atomic<int32_t> sampleRate{48000};       // frames per second of what is written
    std::atomic<bool> stereo{false};              // producer has two or more channels
    std::atomic<int32_t> state{kSourceStarting};  // AudioSourceState

    // Display name of the device or producer; any thread.
    std::string name() const;
    void setName(std::string name);

    // Starts the producer thread; it gets a stop request when the source is destroyed. Call once.
    void startWorker(std::function<void(std::stop_token, AudioSource&)> body);

private:
    mutable std::mutex nameMutex_;
    std::string name_;     // guarded by nameMutex_
    std::jthread worker_;  // declared last: stopped and joined before the rings go away
};

// Producer side: writes one block of at most kMaxWriteFrames frames to the three rings and sets the
// stereo flag. Only the source's one producer may call it.
void writeFrames(AudioSource& source, std::span<const float> mono, std::span<const float> left,
                 std::span<const float> right, bool stereo);

// Producer side: splits interleaved float frames with `channels` channels into blocks of at most
// kMaxWriteFrames and writes them: mono = mean of all channels, left = channel 0, right = channel 1
// (both = mono for one channel). A null `interleaved` writes silence. Allocates nothing.
void writeInterleaved(AudioSource& source, const float* interleaved, int64_t frames, int channels);

// Largest absolute value among the newest 1024 mono samples.
float peakLevel(const AudioSource& source);
// Root of the mean square of the newest 2048 mono samples.
float rmsLevel(const AudioSource& source);
// Root of the mean square of the given samples (0 for none).
float rootMeanSquare(std::span<const float> samples);
