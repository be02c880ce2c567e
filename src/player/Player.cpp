// Player: three voice slots (current, prepared, fading), hand-overs scheduled in engine frames.
#include "player/Player.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "player/RadioSource.h"
#include "radio/RadioStream.h"

namespace fs = std::filesystem;

namespace {

// The shortest lead scheduleNext gives a hand-over, so a start time at or behind the current
// position still lands slightly in the future: at 48000 Hz this is 960 frames.
constexpr double kMinLeadSeconds = 0.02;
// A gapless hand-over is moved when the current track's end drifted (an underrun) and there is
// still this much time to do it.
constexpr double kRescheduleMarginSeconds = 0.1;
// A radio underrun with less than this buffered shows Buffering; more than kRadioResumeSeconds
// shows Playing again.
constexpr double kRadioUnderrunSeconds = 0.2;
// The gap between the underrun and resume thresholds keeps the shown state from flipping between
// Buffering and Playing while the buffer hovers near one level.
constexpr double kRadioResumeSeconds = 1.0;

// Clamps to -30..+12 dB before converting to a linear factor: 6 dB gives 10^0.3 ≈ 2.0, and -40 dB
// is treated as -30 dB, about 0.032.
float gainFromDb(float db) {
    return std::pow(10.0f, std::clamp(db, -30.0f, 12.0f) / 20.0f);
}

// Log text for a decode result; the return after the switch covers a value outside the listed
// enumerators.
std::string resultText(DecodeResult r) {
    switch (r) {
        case DecodeResult::Success:
            return "ok";
        case DecodeResult::AtEnd:
            return "Ende";
        case DecodeResult::Error:
            return "Fehler";
        case DecodeResult::InvalidArgs:
            return "ungültige Argumente";
        case DecodeResult::InvalidOperation:
            return "ungültige Operation";
        case DecodeResult::NotImplemented:
            return "nicht unterstützt";
        case DecodeResult::InvalidFile:
            return "ungültige Datei";
        case DecodeResult::NoBackend:
            return "kein Decoder";
    }
    return "?";
}

}  // namespace

// Without an injected opener the global openDecoder is used. The equaliser gets the engine's rate
// before it is installed as the mix stage, so it is set up for the output rate before the engine
// first runs it.
Player::Player(std::unique_ptr<AudioOutput> output, DecoderOpener openDecoder)
    : engine_(std::move(output)), openDecoder_(std::move(openDecoder)) {
    if (!openDecoder_) openDecoder_ = [](const fs::path& path, DecodeResult* why) { return ::openDecoder(path, why); };
    equalizer_.setSampleRate(engine_.sampleRate());
    engine_.setMixStage(&equalizer_);
}

// leaveRadio goes first so a station whose voice the engine still holds is parked in
// retiredRadios_ rather than freed; unloadAll then removes every file voice.
Player::~Player() {
    leaveRadio();
    unloadAll();
}

// Opens a decoder through openDecoder_ and adds a voice for it. On either failure it logs and
// leaves the slot as it was. On success the slot is overwritten without removing an earlier voice,
// so callers pass an emptied slot (play unloads all first, prepareNext takes freeSlot); the new
// Slot also resets the seek generation, seek target and stop time to zero.
bool Player::openInto(int slot, const fs::path& path) {
    DecodeResult why = DecodeResult::NoBackend;
    std::unique_ptr<AudioDecoder> decoder = openDecoder_(path, &why);
    if (!decoder) {
        logError("Wiedergabe fehlgeschlagen ({}): {}", resultText(why), path.string());
        return false;
    }
    VoiceId voice = engine_.addVoice(std::move(decoder));
    if (!voice.valid()) {
        logError("Wiedergabe fehlgeschlagen (keine Stimme frei): {}", path.string());
        return false;
    }
    slots_[slot] = Slot{voice, true};
    return true;
}

// A negative index means "no slot", so callers can pass next_ or fading_ directly.
void Player::unload(int slot) {
    if (slot < 0) return;
    if (slots_[slot].loaded) engine_.removeVoice(slots_[slot].voice);
    slots_[slot] = Slot{};
}

// Empties all three slots and clears the hand-over bookkeeping; currentSlot_ keeps its value, so
// the next play opens into the same slot.
void Player::unloadAll() {
    for (int i = 0; i < 3; ++i) unload(i);
    next_ = -1;
    fading_ = -1;
    transitionAt_ = 0;
    gaplessScheduled_ = false;
}

// The first slot that is neither current, prepared nor fading; -1 only when all three have a role.
int Player::freeSlot() const {
    for (int i = 0; i < 3; ++i)
        if (i != currentSlot_ && i != next_ && i != fading_) return i;
    return -1;
}

// Tears down whatever played, radio included, but carries over the gain last set by setGainDb. On
// failure current_ already describes the file and state is Failed with a fixed message. The volume
// is set before the voice starts, so its first frames already have the gain.
bool Player::play(const fs::path& path, const std::string& title, const std::string& artist, const std::string& album,
                  double durationHint) {
    leaveRadio();
    unloadAll();
    error_.clear();
    ended_ = false;
    radioUrl_.clear();
    stationName_.clear();
    float gain = current_.gain;
    current_ = PlayerTrack{SourceKind::File, title, artist, album, path, durationHint, gain};
    if (!available()) {
        state_ = PlayerState::Failed;
        error_ = kNoOutputText;
        return false;
    }
    if (!openInto(currentSlot_, path)) {
        state_ = PlayerState::Failed;
        error_ = kCannotPlayText;
        return false;
    }
    engine_.setVoiceVolume(slots_[currentSlot_].voice, current_.gain);
    engine_.startVoice(slots_[currentSlot_].voice);
    state_ = PlayerState::Playing;
    return true;
}

void Player::playRadio(const std::string& url, const std::string& displayName) {
    leaveRadio();
    unloadAll();
    error_.clear();
    ended_ = false;
    bool isUrl = displayName.rfind("http://", 0) == 0 || displayName.rfind("https://", 0) == 0;
    stationName_ = isUrl ? std::string() : displayName;
    radioUrl_ = url;
    current_ = PlayerTrack{SourceKind::Radio, "", stationName_, "", {}, 0, 1.0f};
    nextTrack_ = {};
    if (!available()) {
        state_ = PlayerState::Failed;
        error_ = kNoOutputText;
        return;
    }
    state_ = PlayerState::Buffering;
    logInfo("Radio: verbinde mit {}", url);
    radio_ = std::make_unique<RadioStream>(url);
}

// Keeps the gain so a later play starts with it.
void Player::stop() {
    leaveRadio();
    unloadAll();
    current_ = PlayerTrack{SourceKind::None, "", "", "", {}, 0, current_.gain};
    nextTrack_ = {};
    radioUrl_.clear();
    stationName_.clear();
    state_ = PlayerState::Stopped;
}

// A prepared successor and any scheduled hand-over are cancelled and a fade-out slot is dropped.
// The immediate fade to 1 restores full volume, so a voice paused mid-fade resumes at full level.
// A station still buffering with no voice just becomes Paused.
void Player::pause() {
    if (state_ != PlayerState::Playing && state_ != PlayerState::Buffering) return;
    cancelNext();
    unload(fading_);
    fading_ = -1;
    if (slots_[currentSlot_].loaded) {
        engine_.fadeVoice(slots_[currentSlot_].voice, 1.0f, 0, 0);
        engine_.stopVoice(slots_[currentSlot_].voice);
    }
    state_ = PlayerState::Paused;
}

void Player::resume() {
    if (state_ != PlayerState::Paused) return;
    if (slots_[currentSlot_].loaded) engine_.startVoice(slots_[currentSlot_].voice);
    // A station paused before its voice existed gets one once it has buffered enough.
    const bool waiting = current_.kind == SourceKind::Radio && !slots_[currentSlot_].loaded;
    state_ = waiting ? PlayerState::Buffering : PlayerState::Playing;
}

// Only a loaded file can seek; a prepared successor is cancelled because its hand-over time
// depended on the old position. The target is in source frames: 90.5 s at 44100 Hz is 3991050,
// clamped to the length when known. seekVoice returns a generation kept in pendingSeek; until the
// voice clock reports it as completed, position() shows the target and update() ignores an Ended
// state.
void Player::seek(double seconds) {
    Slot& slot = slots_[currentSlot_];
    if (current_.kind != SourceKind::File || !slot.loaded) return;
    cancelNext();
    uint32_t rate = engine_.voiceSourceRate(slot.voice);
    uint64_t target = uint64_t(std::max(seconds, 0.0) * rate);
    uint64_t length = engine_.voiceSourceLength(slot.voice);
    if (length > 0) target = std::min(target, length);
    slot.seekTarget = target;
    slot.pendingSeek = engine_.seekVoice(slot.voice, target);
    if (state_ == PlayerState::Playing) engine_.startVoice(slot.voice);  // also wakes a voice that had ended
}

// Stored in current_ even when nothing plays, so the next play() picks it up; only a loaded file's
// voice is changed at once.
void Player::setGainDb(float db) {
    current_.gain = gainFromDb(db);
    if (current_.kind == SourceKind::File && slots_[currentSlot_].loaded)
        engine_.setVoiceVolume(slots_[currentSlot_].voice, current_.gain);
}

// Only while a file is Playing. Any earlier prepared track is replaced. The successor gets its own
// gain now but stays silent until scheduleNext, scheduleGapless or update's end handling starts
// it.
bool Player::prepareNext(const fs::path& path, const std::string& title, const std::string& artist,
                         const std::string& album, double durationHint, float gainDb) {
    if (current_.kind != SourceKind::File || state_ != PlayerState::Playing) return false;
    if (next_ >= 0) cancelNext();
    int slot = freeSlot();
    if (slot < 0 || !openInto(slot, path)) return false;
    nextTrack_ = PlayerTrack{SourceKind::File, title, artist, album, path, durationHint, gainFromDb(gainDb)};
    engine_.setVoiceVolume(slots_[slot].voice, nextTrack_.gain);
    next_ = slot;
    return true;
}

// Converts seconds to engine frames counted from the current voice's engine time. Example at 48000
// Hz: position 170, startAt 172, fade 3 gives a lead of 96000 and 144000 fade frames. The
// successor starts at now+96000 from silence, rising over 144000 frames while the current falls
// and stops at the fade's end. nextOffset uses the successor's source rate because seeks are in
// source frames.
void Player::scheduleNext(double startAt, double nextOffset, double fade) {
    if (next_ < 0 || state_ != PlayerState::Playing) return;
    const Slot& cur = slots_[currentSlot_];
    Slot& nxt = slots_[next_];
    VoiceClock clock = engine_.voiceClock(cur.voice);
    const double sr = engine_.sampleRate();
    const uint64_t now = clock.engineTime;
    const double pos = position();
    const uint64_t lead = uint64_t(sr * std::max(startAt - pos, kMinLeadSeconds));
    const uint64_t fadeFrames = uint64_t(sr * std::max(fade, 0.0));
    if (nextOffset > 0) {
        nxt.seekTarget = uint64_t(nextOffset * engine_.voiceSourceRate(nxt.voice));
        nxt.pendingSeek = engine_.seekVoice(nxt.voice, nxt.seekTarget);
    }
    const uint64_t at = now + lead;
    if (fadeFrames > 0) {
        // Silences the successor at once so its ramp starts from zero.
        engine_.fadeVoice(nxt.voice, 0.0f, 0, 0);
        engine_.fadeVoice(nxt.voice, 1.0f, at, fadeFrames);
        engine_.fadeVoice(cur.voice, 0.0f, at, fadeFrames);
        slots_[currentSlot_].stopAt = at + fadeFrames;
    } else {
        slots_[currentSlot_].stopAt = at;
    }
    engine_.setVoiceFollower(cur.voice, nullptr);  // a fade overlaps the tracks; no shared filter
    engine_.stopVoice(cur.voice, slots_[currentSlot_].stopAt);
    engine_.startVoice(nxt.voice, at);
    transitionAt_ = at;
    // Not gapless, so update never moves this hand-over when the current track's end drifts.
    gaplessScheduled_ = false;
}

// Needs a playing voice with no seek in flight and a known output length. The end is the engine
// time plus the output frames still to play: length 1000000, cursor 999000, engine time 5000000
// gives 5001000. The min keeps the end from falling before now.
bool Player::gaplessEnd(uint64_t& endFrame) const {
    const Slot& cur = slots_[currentSlot_];
    if (!cur.loaded) return false;
    VoiceClock clock = engine_.voiceClock(cur.voice);
    if (clock.state != VoiceState::Playing || clock.completedSeek != cur.pendingSeek) return false;
    uint64_t length = engine_.voiceOutputLength(cur.voice, clock.completedSeek, clock.cursorBase);
    if (length == 0) return false;
    endFrame = clock.engineTime + (length - std::min(length, clock.cursor));
    return true;
}

// Stops the current voice and starts the successor on the same engine frame; the gapless mark lets
// update move both if the end drifts. The resampler join is then tried on top of this schedule.
bool Player::scheduleGapless() {
    if (next_ < 0 || state_ != PlayerState::Playing) return false;
    uint64_t end = 0;
    if (!gaplessEnd(end)) return false;
    slots_[currentSlot_].stopAt = end;
    engine_.stopVoice(slots_[currentSlot_].voice, end);
    engine_.startVoice(slots_[next_].voice, end);
    transitionAt_ = end;
    gaplessScheduled_ = true;
    joinThroughResampler();
    return true;
}

// Applies only when the current track is resampled and the successor has the same rate, channel
// count and map: a 44100 Hz stereo track on 48000 Hz output followed by another qualifies, a 48000
// Hz track does not. The current voice gets a decoder of the successor as its follower, and the
// successor's voice is primed with a fresh decoder of the current file, its cursor base and
// length. The generation primeVoice returns becomes the successor's pending seek, so position()
// and update() wait for it. Any early return keeps the plain gapless schedule.
void Player::joinThroughResampler() {
    const Slot& cur = slots_[currentSlot_];
    Slot& nxt = slots_[next_];
    const DecodedFormat format = engine_.voiceFormat(cur.voice), nextFormat = engine_.voiceFormat(nxt.voice);
    // Only a track that is resampled needs it, and only a successor the same filter can carry on
    // into: another rate or layout keeps its own resampler, as a crossfade does.
    if (format.sampleRate == engine_.sampleRate() || format.sampleRate != nextFormat.sampleRate ||
        format.channels != nextFormat.channels || format.channelMap != nextFormat.channelMap)
        return;
    const uint64_t length = engine_.voiceSourceLength(cur.voice);
    const VoiceClock clock = engine_.voiceClock(cur.voice);
    std::unique_ptr<AudioDecoder> follower = openDecoder_(nextTrack_.path, nullptr);
    std::unique_ptr<AudioDecoder> previous = openDecoder_(current_.path, nullptr);
    if (!follower || !previous || length == 0) return;
    engine_.setVoiceFollower(cur.voice, std::move(follower));
    nxt.seekTarget = 0;
    nxt.pendingSeek = engine_.primeVoice(nxt.voice, std::move(previous), clock.cursorBase, length);
}

// Drops the follower and the prepared voice. When a hand-over was scheduled, the current voice's
// stop time is cleared with kNeverFrame and its volume restored, so a track already fading out
// plays on.
void Player::cancelNext() {
    if (slots_[currentSlot_].loaded) engine_.setVoiceFollower(slots_[currentSlot_].voice, nullptr);
    if (next_ >= 0) unload(next_);
    next_ = -1;
    nextTrack_ = {};
    if (transitionAt_ != 0 && slots_[currentSlot_].loaded) {
        engine_.stopVoice(slots_[currentSlot_].voice, kNeverFrame);
        engine_.fadeVoice(slots_[currentSlot_].voice, 1.0f, 0, 0);
        slots_[currentSlot_].stopAt = 0;
    }
    transitionAt_ = 0;
    gaplessScheduled_ = false;
}

// With a scheduled hand-over the old current slot becomes the fading slot and plays until its
// stopAt; otherwise it has ended and is unloaded. An earlier fading slot is dropped first, so only
// one slot fades at a time.
void Player::promote() {
    const bool scheduled = transitionAt_ != 0;
    unload(fading_);
    fading_ = -1;
    if (scheduled)
        fading_ = currentSlot_;  // keeps playing until its stop time
    else
        unload(currentSlot_);
    currentSlot_ = next_;
    next_ = -1;
    current_ = nextTrack_;
    nextTrack_ = {};
    transitionAt_ = 0;
    gaplessScheduled_ = false;
    state_ = PlayerState::Playing;
    trackChanged_ = true;
}

// Order matters: collect engine results, free retired stations, reap a finished fade-out, hand
// radio to updateRadio, then for files move a drifted gapless hand-over, promote once its frame is
// reached, and finally detect the track's end.
void Player::update() {
    engine_.collect();
    releaseRetiredRadios();
    const uint64_t now = engine_.time();
    if (fading_ >= 0) {
        VoiceClock clock = engine_.voiceClock(slots_[fading_].voice);
        if (clock.state == VoiceState::Stopped || clock.state == VoiceState::Ended || now >= slots_[fading_].stopAt) {
            unload(fading_);
            fading_ = -1;
        }
    }
    if (current_.kind == SourceKind::Radio) {
        updateRadio();
        return;
    }
    if (current_.kind != SourceKind::File || state_ != PlayerState::Playing) return;

    // Moves the gapless hand-over only when both old and new frames are more than the margin ahead
    // (4800 frames at 48000 Hz), so a change never lands in the past.
    if (gaplessScheduled_ && transitionAt_ > now) {
        uint64_t end = 0;
        const uint64_t margin = uint64_t(kRescheduleMarginSeconds * engine_.sampleRate());
        if (gaplessEnd(end) && end != transitionAt_ && end > now + margin && transitionAt_ > now + margin) {
            slots_[currentSlot_].stopAt = end;
            engine_.stopVoice(slots_[currentSlot_].voice, end);
            engine_.startVoice(slots_[next_].voice, end);
            transitionAt_ = end;
        }
    }
    if (transitionAt_ != 0 && now >= transitionAt_) {
        promote();
        return;
    }
    const Slot& cur = slots_[currentSlot_];
    if (!cur.loaded) return;
    VoiceClock clock = engine_.voiceClock(cur.voice);
    // With a seek in flight, an Ended or Stopped state may predate the seek.
    if (clock.completedSeek != cur.pendingSeek) return;
    if (clock.state != VoiceState::Ended && clock.state != VoiceState::Stopped) return;
    // The track ended without a scheduled hand-over being reached, so the successor starts now.
    // transitionAt_ is cleared first so promote unloads the ended slot rather than keeping it as
    // fading.
    if (next_ >= 0) {
        engine_.startVoice(slots_[next_].voice);
        transitionAt_ = 0;
        promote();
    } else {
        // Read and cleared by takeEnded.
        state_ = PlayerState::Stopped;
        ended_ = true;
    }
}

// cursorBase counts source frames from the last seek and cursor counts engine frames since then.
// Example: base 441000 at 44100 Hz is 10 s, cursor 96000 at 48000 Hz is 2 s, giving 12 s. While a
// seek is pending the target is reported instead.
double Player::position() const {
    const Slot& cur = slots_[currentSlot_];
    if (current_.kind != SourceKind::File || !cur.loaded) return 0;
    const double rate = engine_.voiceSourceRate(cur.voice);
    if (rate <= 0) return 0;
    VoiceClock clock = engine_.voiceClock(cur.voice);
    if (clock.completedSeek != cur.pendingSeek) return double(cur.seekTarget) / rate;
    return double(clock.cursorBase) / rate + double(clock.cursor) / engine_.sampleRate();
}

double Player::duration() const {
    const Slot& cur = slots_[currentSlot_];
    if (current_.kind == SourceKind::File && cur.loaded) {
        uint64_t length = engine_.voiceSourceLength(cur.voice);
        uint32_t rate = engine_.voiceSourceRate(cur.voice);
        if (length > 0 && rate > 0) return double(length) / rate;
    }
    return current_.durationHint;
}

// ---- radio ----

void Player::leaveRadio() {
    // Without a station there is nothing to do. The removed radio voice's stream is parked in
    // retiredRadios_ while the engine still holds that voice; otherwise it is freed at once.
    if (!radio_) return;
    VoiceId voice;
    if (current_.kind == SourceKind::Radio && slots_[currentSlot_].loaded) {
        voice = slots_[currentSlot_].voice;
        unload(currentSlot_);
    }
    // The voice's worker reads the station until the engine has freed it.
    if (engine_.holdsVoice(voice)) retiredRadios_.push_back({voice, std::move(radio_)});
    radio_.reset();
}

// Each update frees every retired stream whose voice the engine no longer holds.
void Player::releaseRetiredRadios() {
    std::erase_if(retiredRadios_, [&](const RetiredRadio& r) { return !engine_.holdsVoice(r.voice); });
}

// The voice cursor counts engine frames, so it is scaled by stream rate over engine rate: cursor
// 48000 with a 44100 Hz stream and 48000 Hz engine adds 44100 to the base. The max guards against
// a zero engine rate.
uint64_t Player::radioHeardFrames() const {
    const Slot& slot = slots_[currentSlot_];
    if (!radio_ || current_.kind != SourceKind::Radio || !slot.loaded) return 0;
    const VoiceClock clock = engine_.voiceClock(slot.voice);
    const double ratio = double(radio_->sampleRate()) / double(std::max(engine_.sampleRate(), 1u));
    return radioFrameBase_ + uint64_t(std::llround(double(clock.cursor) * ratio));
}

// Frames handed to the voice but not yet heard count as buffered; the min keeps the difference
// from going negative.
double Player::radioBufferedSeconds() const {
    if (!radio_ || radio_->sampleRate() == 0) return 0;
    double seconds = radio_->bufferedSeconds();
    if (slots_[currentSlot_].loaded) {
        // The voice's worker reads ahead of what is heard; those frames are buffered too.
        const uint64_t handed = radio_->framesHandedOut(), heard = radioHeardFrames();
        seconds += double(handed - std::min(handed, heard)) / radio_->sampleRate();
    }
    return seconds;
}

// Example: decoded through 1000000 bytes with 2 s buffered at 16000 bytes/s gives 968000; a
// negative result becomes 0.
uint64_t Player::radioPlaybackByte() const {
    if (!radio_ || current_.kind != SourceKind::Radio) return 0;
    const double position = double(radio_->decodedThroughByte()) - radioBufferedSeconds() * radio_->bytesPerSecond();
    return position > 0 ? uint64_t(position) : 0;
}

// Example: 1100000 bytes received, playback at 968000, 16000 bytes/s gives 8.25 s behind live.
double Player::radioSecondsBehindLive() const {
    const double bps = radio_ ? radio_->bytesPerSecond() : 0;
    if (bps <= 0 || current_.kind != SourceKind::Radio) return 0;
    const uint64_t live = radio_->receivedBytes(), playback = radioPlaybackByte();
    return playback < live ? double(live - playback) / bps : 0;
}

// Keeps the stream; updateRadio adds a new voice and retakes radioFrameBase_ once it plays again
// and the player is not paused.
void Player::dropRadioVoice() {
    if (current_.kind != SourceKind::Radio || !radio_) return;
    unload(currentSlot_);
    if (state_ != PlayerState::Paused) state_ = PlayerState::Buffering;
}

// On failure the error text is copied before stop(), which lets the stream go; stop() then resets
// state, so Failed and the text are set after it.
void Player::updateRadio() {
    if (!radio_) return;
    RadioStream& radio = *radio_;
    if (radio.state() == RadioState::Failed) {
        const std::string text = radio.errorText();
        logError("Radio: {}", text);
        stop();
        state_ = PlayerState::Failed;
        error_ = text;
        return;
    }
    // Only when no station name was given does the stream's name become the artist line.
    if (stationName_.empty()) {
        std::string name = radio.stationName();
        if (!name.empty() && name != current_.artist) {
            current_.artist = std::move(name);
            radioMetadataChanged_ = true;
        }
    }
    Slot& slot = slots_[currentSlot_];
    if (!slot.loaded) {
        if (radio.state() != RadioState::Playing || state_ == PlayerState::Paused) return;
        // Heard frames count from what the stream had already handed out when this voice began.
        radioFrameBase_ = radio.framesHandedOut();
        const VoiceId voice = engine_.addVoice(std::make_unique<RadioSource>(radio));
        if (!voice.valid()) {
            stop();
            state_ = PlayerState::Failed;
            error_ = kRadioStartFailedText;
            return;
        }
        slot = Slot{voice, true};
        engine_.setVoiceVolume(voice, current_.gain);
        engine_.startVoice(voice);
        state_ = PlayerState::Playing;
        return;
    }
    // The delay buffering alone causes: taken at the first moment of playback with a known byte
    // rate (and again after each jump to live, which clears it).
    if (radio.liveDelayBaseline() < 0 && radio.state() == RadioState::Playing && radio.bytesPerSecond() > 0)
        radio.setLiveDelayBaseline(radioSecondsBehindLive());
    // The title is advanced against the frames heard, and a change is flagged for
    // takeRadioMetadataChanged.
    if (radio.advanceTitle(radioHeardFrames())) {
        current_.title = radio.currentTitle();
        radioMetadataChanged_ = true;
    }
    // takeUnderrun consumes the flag; Buffering shows only when an underrun coincides with little
    // buffered.
    const bool underrun = radio.takeUnderrun();
    const double buffered = radioBufferedSeconds();
    if (state_ == PlayerState::Playing && underrun && buffered < kRadioUnderrunSeconds)
        state_ = PlayerState::Buffering;
    else if (state_ == PlayerState::Buffering && buffered > kRadioResumeSeconds)
        state_ = PlayerState::Playing;
}
