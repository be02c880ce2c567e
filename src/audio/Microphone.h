// The microphone as a second input: a capture of the default input device into the mono ring of an
// AudioSource, and the frame loop's housekeeping that opens, closes and retries it.
#pragma once

#include <functional>
#include <memory>

#include "audio/AudioSource.h"

inline constexpr double kMicrophoneRetrySeconds = 10.0;

// Records the default input at `sampleRate` (the sound server resamples) into the source's mono
// ring; left and right stay silent and `stereo` false, `sampleRate` is the requested rate. Returns
// once the first attempt is decided: state 1 with the device's description as name, or state 2
// (no server, no input device, only the monitor of an output, or the stream refused). Failures are
// logged only when `logFailures`. While open it follows a new default input at once. Destroying the
// source stops and disconnects the stream; nothing is written after that returns.
std::unique_ptr<AudioSource> openMicrophone(int sampleRate, bool logFailures);

// Opens, closes and retries the microphone once per frame for `listen_mic`. The opener is
// openMicrophone unless a caller supplies another device.
class MicrophoneKeeper {
public:
    using Opener = std::function<std::unique_ptr<AudioSource>(int sampleRate, bool logFailures)>;

    explicit MicrophoneKeeper(Opener opener = openMicrophone);

    // listenMic and audioSourceSetting: the settings; musicSampleRate: rate of the source the music
    // analysis reads; t: seconds since start. Closes when the microphone is off or the music is not
    // system sound; reopens when there is none, when its rate differs from the music's, or when it
    // is not running and its retry time has come (10 s after a failure). Only the first failure
    // since switching on is logged.
    void update(bool listenMic, int audioSourceSetting, int musicSampleRate, double t);

    // Stops and forgets the microphone and earlier failures.
    void close();

    // The open microphone, or null.
    const AudioSource* source() const { return microphone_.get(); }
    // Open and delivering samples (state 1).
    bool running() const;
    // Times the opener was called (every open and retry).
    int openCount() const { return openCount_; }

private:
    void reopen(int sampleRate, double t);

    Opener opener_;
    std::unique_ptr<AudioSource> microphone_;
    bool failedSinceOn_ = false;  // a failure happened since the microphone was switched on
    double retryAt_ = 0.0;
    int openCount_ = 0;
};
