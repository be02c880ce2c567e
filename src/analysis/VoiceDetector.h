// Voice detection on the microphone: separates a speaker from room noise and from the music the
// microphone picks up, and turns what is left into level, syllable pulse, pitch and presence.
#pragma once

#include <array>
#include <span>

inline constexpr int kVoiceBandCount = 32;  // bands of the voice analyser
inline constexpr float kVoiceMinHz = 100.0f;
inline constexpr float kVoiceMaxHz = 4000.0f;

// What the voice layer draws for one frame.
struct VoiceRecord {
    float level = 0.0f;            // 0..1 loudness of the voice relative to its recent peak
    float pulse = 0.0f;            // 0..1, 1 at a syllable, decaying with 0.3 s
    float pitch = 0.0f;            // 0..1 centroid of the voice bands (0.5 is neutral)
    float presence = 0.0f;         // 0..1 somebody is speaking
    std::span<const float> bands;  // smoothed voice bands, 100..4000 Hz; owned by the caller
};

// Pure per-frame state; lives as long as the program and is never reset (its first-call
// initialisations happen once).
class VoiceDetector {
public:
    // micRms and musicRms: RMS of the newest 2048 samples of microphone and music; voiceBands: the
    // voice analyser's smoothed bands (kept in the record, so they must outlive it); dt in seconds.
    VoiceRecord update(float micRms, float musicRms, std::span<const float> voiceBands, float dt);

    float noiseFloor() const { return noiseFloor_; }
    float echoRatio() const { return ratio_; }

private:
    float noiseFloor_ = 0.0f;
    bool noiseFloorSet_ = false;
    float ratio_ = 0.0f;  // how much of the loudspeaker sound the microphone picks up
    bool ratioSet_ = false;
    float normaliser_ = 0.0f;
    float level_ = 0.0f;
    float slowLevel_ = 0.0f;
    float pulse_ = 0.0f;
    float presence_ = 0.0f;
    float pitch_ = 0.0f;
};

// The synthetic voice of --voice-demo at `seconds` since start: two wandering formants in the bands,
// a level wobbling at 9 rad/s, pulses at 4.5 rad/s, a slow pitch sweep, full presence.
VoiceRecord syntheticVoice(double seconds, std::array<float, kVoiceBandCount>& bands);
