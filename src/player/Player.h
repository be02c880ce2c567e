// The built-in player: plays one local file or one radio station through the audio engine, with a
// second file prepared behind it for gapless or cross-faded hand-overs scheduled in engine frames.
// Main thread only; the audio thread only runs the engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/AudioEngine.h"
#include "player/Equalizer.h"

class RadioStream;

enum class PlayerState : int { Stopped = 0, Playing = 1, Paused = 2, Buffering = 3, Failed = 4 };
enum class SourceKind : int { None = 0, File = 1, Radio = 2 };

inline constexpr const char* kNoOutputText = "Keine Audioausgabe verfügbar";
inline constexpr const char* kCannotPlayText = "Datei kann nicht abgespielt werden";
inline constexpr const char* kRadioStartFailedText = "Wiedergabe konnte nicht gestartet werden";

// Metadata of what plays (or is prepared).
struct PlayerTrack {
    SourceKind kind = SourceKind::None;
    std::string title, artist, album;  // UTF-8
    std::filesystem::path path;        // empty for radio
    double durationHint = 0;           // seconds, from the tags; used when the decoder knows no length
    float gain = 1;                    // linear normalisation gain
};

// Opens the decoder of a file the player plays; openDecoder unless a test slows or breaks it.
using DecoderOpener = std::function<std::unique_ptr<AudioDecoder>(const std::filesystem::path&, DecodeResult*)>;

class Player {
public:
    // Null output: the player stays disabled and every play fails with kNoOutputText.
    explicit Player(std::unique_ptr<AudioOutput> output, DecoderOpener openDecoder = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool available() const { return engine_.available(); }
    AudioEngine& engine() { return engine_; }
    AudioSource& playerRing() { return engine_.playerRing(); }
    // The equaliser between the mixed voices and the master volume, for files and radio alike.
    Equalizer& equalizer() { return equalizer_; }

    bool play(const std::filesystem::path& path, const std::string& title, const std::string& artist,
              const std::string& album, double durationHint);
    // Tunes a station (stream or playlist address): Buffering until the stream has enough, then
    // Playing. A URL as display name leaves the station name to the stream.
    void playRadio(const std::string& url, const std::string& displayName);
    void stop();
    void pause();   // Playing or Buffering → Paused, keeping the place
    void resume();  // Paused → Playing
    void seek(double seconds);
    void setGainDb(float db);
    // v in 0..1 (0 when muted); the engine applies v².
    void setMasterVolume(float v) { engine_.setMasterVolume(v); }

    bool prepareNext(const std::filesystem::path& path, const std::string& title, const std::string& artist,
                     const std::string& album, double durationHint, float gainDb);
    bool hasPrepared() const { return next_ >= 0; }
    bool transitionScheduled() const { return transitionAt_ != 0; }
    uint64_t transitionAt() const { return transitionAt_; }
    // Hand-over at `startAt` seconds of the current track, entering the successor at `nextOffset`
    // seconds, both fading linearly over `fade` seconds (0 = a cut).
    void scheduleNext(double startAt, double nextOffset, double fade);
    // Gapless hand-over: the successor's first frame follows the current track's last frame.
    // False while the current track's end is not known yet (no length, a seek pending).
    bool scheduleGapless();
    void cancelNext();
    void update();

    double position() const;  // seconds into the current file
    double duration() const;  // seconds; the tags' duration when the decoder knows none

    PlayerState state() const { return state_; }
    SourceKind kind() const { return current_.kind; }
    const PlayerTrack& track() const { return current_; }
    const PlayerTrack& nextTrack() const { return nextTrack_; }
    const std::string& stationName() const { return stationName_; }
    const std::string& radioUrl() const { return radioUrl_; }
    const std::string& error() const { return error_; }
    bool takeTrackChanged() { return std::exchange(trackChanged_, false); }
    bool takeEnded() { return std::exchange(ended_, false); }
    // The radio's title or station name changed. Read and cleared.
    bool takeRadioMetadataChanged() { return std::exchange(radioMetadataChanged_, false); }
    // The tuned station; null when none plays.
    RadioStream* radio() { return radio_.get(); }
    // Stream frames of the station heard so far (the voice's played frames mapped back to the
    // stream's rate); 0 while no voice plays.
    uint64_t radioHeardFrames() const;
    // Seconds of the station buffered ahead of what is heard: the stream's ring and the voice's.
    double radioBufferedSeconds() const;
    // The station byte being heard: how far the decoder got, less what waits in the stream's and
    // the voice's rings; 0 without a station.
    uint64_t radioPlaybackByte() const;
    // Seconds from the byte heard to the live end; 0 while the byte rate is unknown.
    double radioSecondsBehindLive() const;
    // The station's play point moves (time machine): its voice goes, and a new one starts once the
    // stream plays again at the new point; shows Buffering meanwhile (a pause stays a pause).
    void dropRadioVoice();

private:
    struct Slot {
        VoiceId voice;
        bool loaded = false;
        uint32_t pendingSeek = 0;  // generation of the last seek asked for
        uint64_t seekTarget = 0;   // its source frame
        uint64_t stopAt = 0;       // engine frame the slot stops at when fading out
    };

    bool openInto(int slot, const std::filesystem::path& path);
    void unload(int slot);
    void unloadAll();
    void promote();
    int freeSlot() const;
    bool gaplessEnd(uint64_t& endFrame) const;  // engine frame after the current track's last frame
    void joinThroughResampler();                // a gapless successor resampled as one stream with the current track
    void updateRadio();
    // Removes the radio voice and lets the station go (at once, or once the engine freed the voice
    // that reads from it).
    void leaveRadio();
    void releaseRetiredRadios();

    struct RetiredRadio {
        VoiceId voice;  // still held by the engine
        std::unique_ptr<RadioStream> stream;
    };
    // Declared before the engine, which goes first: its callback runs the equaliser.
    Equalizer equalizer_;
    // Declared before the engine, which goes first: its voices may read from these stations.
    std::unique_ptr<RadioStream> radio_;
    std::vector<RetiredRadio> retiredRadios_;

    AudioEngine engine_;
    DecoderOpener openDecoder_;
    Slot slots_[3];
    int currentSlot_ = 0;
    int next_ = -1;    // prepared slot, -1 = none
    int fading_ = -1;  // slot still fading out, -1 = none
    PlayerState state_ = PlayerState::Stopped;
    PlayerTrack current_, nextTrack_;
    std::string error_, stationName_, radioUrl_;
    uint64_t transitionAt_ = 0;  // engine frame of the scheduled hand-over, 0 = none
    bool gaplessScheduled_ = false;
    bool trackChanged_ = false;
    bool ended_ = false;
    bool radioMetadataChanged_ = false;
    uint64_t radioFrameBase_ = 0;  // frames the station had handed out when its voice was added
};
