// MediaController's time machine and song capture: the delay behind live, rewinding and jumping
// to live in the tuned station's store, and saving the song being heard.
#include <algorithm>

#include "player/MediaController.h"
#include "player/RadioTransport.h"
#include "radio/RadioStream.h"

// Returns the station only when the player holds a radio stream, the source kind is Radio and the
// stream has not failed; every other method here treats a null result as "do nothing" or zero.
RadioStream* MediaController::tunedStation() {
    RadioStream* radio = player_.radio();
    if (!radio || player_.kind() != SourceKind::Radio || radio->state() == RadioState::Failed) return nullptr;
    return radio;
}

uint64_t MediaController::radioPlaybackByte() {
    return tunedStation() ? player_.radioPlaybackByte() : 0;
}

double MediaController::radioDelay() {
    RadioStream* radio = tunedStation();
    if (!radio) return 0;
    // The player takes the baseline every frame; this only fills in before its first update.
    const double delay = player_.radioSecondsBehindLive();
    // A negative baseline means none has been taken yet, and it is only taken once the stream is
    // playing with a known byte rate; jumpToLive resets it to -1 so the next reading sets it
    // again.
    if (radio->liveDelayBaseline() < 0 && radio->state() == RadioState::Playing && radio->bytesPerSecond() > 0)
        radio->setLiveDelayBaseline(delay);
    // Example: 12 s behind live with a 2 s baseline gives 10 s; an unset baseline of -1 counts as
    // 0.
    return std::max(0.0, delay - std::max(0.0, radio->liveDelayBaseline()));
}

double MediaController::rewindableSeconds() {
    RadioStream* radio = tunedStation();
    const double bps = radio ? radio->bytesPerSecond() : 0;
    if (bps <= 0) return 0;
    const uint64_t playback = radioPlaybackByte(), oldest = radio->store().oldest();
    // Example: playback byte 480000, oldest stored byte 0 and 16000 bytes per second give 30 s to
    // rewind.
    return playback > oldest ? double(playback - oldest) / bps : 0;
}

void MediaController::seekRadio(double seconds) {
    RadioStream* radio = tunedStation();
    if (!radio || radio->bytesPerSecond() <= 0) return;
    // Negative seconds rewind. Example: byte 160000 at 16000 bytes per second and -5 s gives
    // 80000; a target below zero is clamped to byte 0.
    const double target = double(radioPlaybackByte()) + radio->bytesPerSecond() * seconds;
    player_.dropRadioVoice();
    radio->requestSeek(target > 0 ? uint64_t(target) : 0);
}

void MediaController::jumpToLive() {
    RadioStream* radio = tunedStation();
    if (!radio) return;
    player_.dropRadioVoice();
    radio->setLiveDelayBaseline(-1);
    radio->requestSeek(radio->receivedBytes());
}

void MediaController::radioStepBack(double seconds, double minRewindable) {
    // The plan's kind decides what happens: only a Seek moves playback, by the plan's seconds.
    const RadioStep step = planRadioBack(seconds, rewindableSeconds(), minRewindable);
    if (step.kind == RadioStepKind::Seek) seekRadio(step.seconds);
}

void MediaController::radioStepForward(double seconds, double liveBelow) {
    // A Live plan jumps to the newest received byte instead of seeking, and any other kind does
    // nothing.
    const RadioStep step = planRadioForward(seconds, radioDelay(), liveBelow);
    if (step.kind == RadioStepKind::Seek) seekRadio(step.seconds);
    if (step.kind == RadioStepKind::Live) jumpToLive();
}

PendingCapture MediaController::pendingCapture() {
    RadioStream* radio = tunedStation();
    // The capture is taken at the playback byte, so it holds the song being heard, not the newest
    // one received.
    return radio ? radio->captureAt(radioPlaybackByte()) : PendingCapture{};
}

RadioCapture MediaController::captureSong() {
    return pendingCapture().take();
}

// The name the station is shown with: the given display name, else the stream's own.
std::string MediaController::stationDisplayName() const {
    return player_.kind() == SourceKind::Radio ? player_.track().artist : std::string();
}

std::string MediaController::radioGenre() const {
    return firstDirectoryTag(radioTags_);
}

RadioSaveResult MediaController::saveRadioSong(const std::filesystem::path& folder) {
    if (!tunedStation()) return {};
    return saveRadioCapture(captureSong(), stationDisplayName(), radioGenre(), folder);
}

// False only when no station is tuned; true means the capture was handed to radioSaver_, not that
// writing it succeeded.
bool MediaController::saveRadioSongInBackground(const std::filesystem::path& folder) {
    if (!tunedStation()) return false;
    radioSaver_.save(pendingCapture(), stationDisplayName(), radioGenre(), folder);
    return true;
}
