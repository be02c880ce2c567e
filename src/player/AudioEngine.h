// The player's mixer: voices with sample-exact scheduled start and stop, linear fades, per-voice
// volume, resampling and channel conversion (in the voices' decode workers), a processing stage,
// master volume and the analysis tap "Pulsoria-Player". The output backend's callback mixes;
// everything else happens on the main thread, which talks to the audio thread through a
// lock-free command queue and reads back what the audio thread publishes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioSource.h"
#include "player/AudioOutput.h"
#include "player/Decoder.h"
#include "player/MixStage.h"

inline constexpr const char* kPlayerSourceName = "Pulsoria-Player";
inline constexpr uint64_t kNeverFrame = ~uint64_t(0);

// A voice handed out by the engine; stale ids are ignored.
struct VoiceId {
    int slot = -1;
    uint32_t serial = 0;
    bool valid() const { return slot >= 0; }
    bool operator==(const VoiceId&) const = default;
};

enum class VoiceState : int32_t {
    Idle = 0,  // loaded, not started (or start time not reached)
    Playing = 1,
    Stopped = 2,  // stop time reached or paused
    Ended = 3,    // the stream delivered its last frame
};

// What the audio thread published about a voice at the end of its last block; all fields belong
// to the same instant.
struct VoiceClock {
    uint64_t engineTime = 0;     // engine frames mixed so far
    uint64_t cursor = 0;         // output frames the voice played since cursorBase
    uint64_t cursorBase = 0;     // source frame of the last completed seek (0 at the start)
    uint32_t completedSeek = 0;  // generation of that seek
    VoiceState state = VoiceState::Idle;
    float gain = 1;  // fade gain at engineTime (volume not included)
};

class VoiceStream;

class AudioEngine {
public:
    static constexpr int kMaxVoices = 8;
    static constexpr uint32_t kBlockFrames = 1024;  // largest block mixed at once

    // Takes the output and starts its callbacks. A null output (or one that fails to start)
    // leaves the engine unavailable: voices cannot be added, the rest of the program runs on.
    explicit AudioEngine(std::unique_ptr<AudioOutput> output);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    bool available() const { return output_ != nullptr; }
    uint32_t sampleRate() const { return format_.sampleRate; }
    uint32_t channels() const { return format_.channels; }
    std::string deviceName() const;
    // The ring the mix is copied into for the analysis; lives as long as the engine.
    AudioSource& playerRing() { return *tap_; }
    // Engine frames mixed so far (as of the last block).
    uint64_t time() const { return time_.load(std::memory_order_acquire); }

    // ---- main thread ----
    // Takes a decoder; its worker starts filling at once. The voice is silent until started.
    VoiceId addVoice(std::unique_ptr<AudioDecoder> decoder);
    void removeVoice(VoiceId id);
    // Plays from engine frame `at` (0 = at once) with no stop time; also resumes a stopped voice.
    void startVoice(VoiceId id, uint64_t at = 0);
    // Stops at engine frame `at` (0 = at once, kNeverFrame = lift a planned stop); the voice
    // keeps its place.
    void stopVoice(VoiceId id, uint64_t at = 0);
    // Linear fade from the gain the voice has when the command arrives to `to`, over `length`
    // frames from engine frame `start` (0 = at once). Length 0 sets the gain at `start`.
    void fadeVoice(VoiceId id, float to, uint64_t start, uint64_t length);
    void setVoiceVolume(VoiceId id, float gain);
    // Continues at a source frame; returns the seek's generation (compare with completedSeek).
    uint32_t seekVoice(VoiceId id, uint64_t sourceFrame);
    // Gapless joins through the resampler (see VoiceStream): the voice's resampler runs on into
    // `follower`'s first frames at its end (null withdraws it) ...
    void setVoiceFollower(VoiceId id, std::unique_ptr<AudioDecoder> follower);
    // ... and the successor restarts at frame 0 with its resampler run in over the end of the
    // track before. Returns the seek's generation, 0 for a stale id.
    uint32_t primeVoice(VoiceId id, std::unique_ptr<AudioDecoder> previous, uint64_t previousStart,
                        uint64_t previousEnd);
    DecodedFormat voiceFormat(VoiceId id) const;  // empty for a stale id
    VoiceClock voiceClock(VoiceId id) const;
    uint32_t voiceSourceRate(VoiceId id) const;    // 0 for a stale id
    uint64_t voiceSourceLength(VoiceId id) const;  // source frames; 0 when unknown
    // Output frames the play of seek generation `generation` from `sourceFrame` to the end lasts:
    // the decoder's real end once its worker met it, else the stated length; 0 when unknown.
    uint64_t voiceOutputLength(VoiceId id, uint32_t generation, uint64_t sourceFrame) const;
    // v in 0..1; the mix is scaled by v².
    void setMasterVolume(float v);
    // The stage between mix and master volume; null = none. It must outlive the engine's use.
    void setMixStage(MixStage* stage) { stage_.store(stage, std::memory_order_release); }
    // Frees voices the audio thread has let go of. Call once per frame.
    void collect();
    // True while the voice's stream (and its decoder) still exists, also after removeVoice until
    // collect has freed it: whatever the decoder reads from must live that long.
    bool holdsVoice(VoiceId id) const;
    // Blocks in which a voice came up short since the engine started (its decode worker fell behind).
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

    // ---- offline output only: the caller's thread acts as the audio thread ----
    void renderOffline(float* out, uint32_t frames);

private:
    struct Command;
    struct Slot;
    struct Published;

    static void renderCallback(void* self, float* out, uint32_t frames);
    void mix(float* out, uint32_t frames);                                          // audio thread
    void applyCommands();                                                           // audio thread
    void mixVoice(Slot& slot, uint64_t blockStart, uint32_t frames, float* block);  // audio thread
    void publish(int index);                                                        // audio thread
    bool push(const Command& command);                                              // main thread
    VoiceStream* streamOf(VoiceId id) const;                                        // main thread

    std::unique_ptr<AudioOutput> output_;
    OutputFormat format_;               // immutable after construction
    bool realtime_ = false;             // immutable after construction
    std::unique_ptr<AudioSource> tap_;  // written by the audio thread only

    // Main thread only.
    std::array<std::unique_ptr<VoiceStream>, kMaxVoices> owned_;
    std::array<uint32_t, kMaxVoices> serials_{};
    std::array<bool, kMaxVoices> retiring_{};

    // Command queue: main thread produces, audio thread consumes.
    std::unique_ptr<Command[]> commands_;
    std::atomic<uint32_t> commandHead_{0};  // next slot the main thread writes
    std::atomic<uint32_t> commandTail_{0};  // next slot the audio thread reads

    std::unique_ptr<Slot[]> slots_;                         // audio thread only
    std::unique_ptr<Published[]> published_;                // audio thread writes, main thread reads
    std::array<std::atomic<bool>, kMaxVoices> attached_{};  // true until the audio thread lets go
    std::vector<float> block_, voiceBuffer_;                // audio thread only, sized at construction
    std::atomic<uint64_t> time_{0};
    std::atomic<uint64_t> underruns_{0};  // audio thread counts
    std::atomic<float> masterGain_{1.0f};
    std::atomic<MixStage*> stage_{nullptr};
};
