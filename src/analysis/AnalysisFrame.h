// Analysis: what the music is doing right now. Turns the newest samples of a sample ring into one
// AnalysisFrame per video frame: spectrum bands with automatic gain, peaks, waveform, silence, beat and
// tempo, dynamics and drop, and the song-section values. Read by the renderer, director, light and UI.
#pragma once

#include <cstdint>
#include <span>

// Section of a song as the section follower sees it.
enum class SectionState : int32_t { Quiet = 0, Groove = 1, BuildUp = 2, Drop = 3, Peak = 4, Outro = 5 };

// The section follower's values for one frame, in the order shaders and the director expect them.
struct SectionValues {
    float onsetStrength = 0.0f;   // 0..1 smoothed spectral flux relative to the track's recent flux
    float lowOnsets = 0.0f;       // 0..1 the same for the low bands
    float highOnsets = 0.0f;      // 0..1 the same for the high bands
    float posFast = 0.5f;         // 0..1 fast level's place in the track's level range
    float relativeEnergy = 0.5f;  // 0..1 medium level's place in that range
    float posSlow = 0.5f;         // 0..1 slow level's place in that range
    float trend = 0.0f;           // −1..1 rising (+) or falling (−) medium level
    float buildUp = 0.0f;         // 0..1 build-up before a drop
    float breath = 0.0f;          // 0..1 the short dip right before a drop
    float impact = 0.0f;          // 0..1 last impact, decaying
    float outro = 0.0f;           // 0..1 level falling away from its long-term value
    float calm = 1.0f;            // 0..1 few onsets and a low place in the range; 1 without music
    float impactNow = 0.0f;       // 0..1 strength of an impact in exactly this frame, else 0
    SectionState section = SectionState::Quiet;
    SectionState previousSection = SectionState::Quiet;
    float sectionTime = 0.0f;  // seconds in the current section
    bool active = false;       // music is present
};

// Owned by its analyser; the spans stay valid until that analyser runs or is reset again.
struct AnalysisFrame {
    std::span<const float> bands;     // bandCount smoothed values 0..1, low to high
    std::span<const float> peaks;     // bandCount falling peaks 0..1
    std::span<const float> waveform;  // 512 values −0.9..0.9, triggered oscilloscope trace
    float level = 0.0f;               // mean of all smoothed band values
    float bass = 0.0f;                // mean smoothed value of bands centred in [20, 250) Hz
    float mids = 0.0f;                // the same for [250, 4000) Hz
    float highs = 0.0f;               // the same for [4000, 20000) Hz
    float beatPulse = 0.0f;           // 1 on a beat, decaying with 0.18 s
    bool beat = false;                // a beat in this frame
    float bpm = 0.0f;                 // tempo; 0 = none yet
    float dynamics = 0.5f;            // 0 in a breakdown, 1 at full force
    bool drop = false;                // a drop in this frame
    bool silent = true;               // 3 s below −70 dB (true at start)
    SectionValues section;
};
