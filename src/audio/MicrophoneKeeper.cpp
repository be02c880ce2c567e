// The microphone's per-frame housekeeping: open for `listen_mic`, follow the music's rate, retry.
#include "audio/Microphone.h"

MicrophoneKeeper::MicrophoneKeeper(Opener opener) : opener_(std::move(opener)) {}

bool MicrophoneKeeper::running() const {
    return microphone_ && microphone_->state.load() == kSourceRunning;
}

void MicrophoneKeeper::close() {
    microphone_.reset();
    failedSinceOn_ = false;
}

void MicrophoneKeeper::update(bool listenMic, int audioSourceSetting, int musicSampleRate, double t) {
    if (!listenMic || audioSourceSetting != 0) {
        close();
        return;
    }
    const bool rateDiffers = microphone_ && microphone_->sampleRate.load() != musicSampleRate;
    const bool retryDue = microphone_ && !running() && t >= retryAt_;
    if (!microphone_ || rateDiffers || retryDue) reopen(musicSampleRate, t);
}

void MicrophoneKeeper::reopen(int sampleRate, double t) {
    microphone_.reset();  // stops the old capture before a new one starts
    ++openCount_;
    microphone_ = opener_(sampleRate, !failedSinceOn_);
    if (!microphone_) {  // an opener without a device object still counts as a failed open
        microphone_ = std::make_unique<AudioSource>();
        microphone_->state.store(kSourceFailed);
    }
    if (!running()) {
        failedSinceOn_ = true;
        retryAt_ = t + kMicrophoneRetrySeconds;
    }
}
