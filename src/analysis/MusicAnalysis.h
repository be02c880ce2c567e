// The frame loop's music analysis: the mono analyser and the linked left/right pair, configured from
// the analysis settings and run on the chosen source once per frame.
#pragma once

#include <span>

#include "analysis/SpectrumAnalyzer.h"

class AudioSource;
struct Settings;
struct SampleRing;

// The settings that shape the analysis (`band_count`, `sensitivity_db`, `smoothing`, `auto_gain`,
// `stereo`), as plain values.
struct AnalysisSettings {
    int bandCount = 96;
    float sensitivityDb = 0.0f;
    float smoothing = 0.55f;
    bool autoGain = true;
    bool stereo = false;
};

// The analysis part of the user's settings (the live analysis and the export read the same).
AnalysisSettings analysisSettingsFrom(const Settings& settings);

// Music analysis always covers 30 to 16000 Hz.
inline constexpr float kMusicMinHz = 30.0f;
inline constexpr float kMusicMaxHz = 16000.0f;

// Configures an analyser for the music range; resets it only when the band count, range or sample
// rate changed or it has no bands yet (0 Hz counts as 48000).
void configureMusicAnalyzer(SpectrumAnalyzer& analyzer, const AnalysisSettings& settings, int sampleRate);

class MusicAnalysis {
public:
    MusicAnalysis();
    MusicAnalysis(const MusicAnalysis&) = delete;
    MusicAnalysis& operator=(const MusicAnalysis&) = delete;

    // Analyses the source's mono ring and, when `stereo` is on and the source is stereo, its left
    // and right rings as a linked pair. micRing, when given, is mixed into every analysis. Returns
    // this frame's analysis. Allocates nothing once the band count has been seen.
    const AnalysisFrame& run(const AudioSource& source, const AnalysisSettings& settings, double dt,
                             const SampleRing* micRing = nullptr);

    // The same over given windows of kAnalysisSize samples (oldest first), for offline stepping:
    // the pair runs when `stereo` is on and both sides are given.
    const AnalysisFrame& runOnSamples(std::span<const float> mono, std::span<const float> left,
                                      std::span<const float> right, int sampleRate, const AnalysisSettings& settings,
                                      double dt);

    const AnalysisFrame& frame() const { return mono_.frame(); }
    // The stereo pair of the last run, or null for both when there was none.
    const AnalysisFrame* left() const { return hasStereo_ ? &left_.frame() : nullptr; }
    const AnalysisFrame* right() const { return hasStereo_ ? &right_.frame() : nullptr; }
    bool hasStereo() const { return hasStereo_; }
    // The RMS of the mono window of the last run: the music's level for the voice detector, without
    // copying the ring a second time.
    float monoRms() const;

private:
    SpectrumAnalyzer mono_;
    SpectrumAnalyzer left_;
    SpectrumAnalyzer right_;
    bool hasStereo_ = false;
};
