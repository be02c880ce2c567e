// Turns the newest 2048 samples of a ring into an AnalysisFrame: log-spaced bands with automatic gain,
// smoothing and peaks, bass/mids/highs, a triggered waveform, silence, beat, dynamics and sections.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "analysis/AnalysisFrame.h"
#include "analysis/BeatTracker.h"
#include "analysis/DynamicsTracker.h"
#include "analysis/Fft.h"
#include "analysis/SectionFollower.h"

struct SampleRing;

inline constexpr int kAnalysisSize = 2048;  // input samples per analysis
inline constexpr int kWaveformSize = 512;

struct AnalyzerConfig {
    int bandCount = 96;          // >= 1
    float minHz = 30.0f;         // lower edge of the first band
    float maxHz = 16000.0f;      // upper edge of the last band (at most 95 % of Nyquist)
    float sensitivityDb = 0.0f;  // lifts (+) or lowers (−) the picture
    float smoothing = 0.55f;     // 0..1, release time of the bands
    bool autoGain = true;        // follow the loudness; off = fixed reference of −6 dB
    int sampleRate = 48000;      // of the analysed ring; 0 counts as 48000
    bool bandsOnly = false;      // bands, peaks and summaries only: no beat, dynamics, waveform or sections
};

// One band of the table: edges in fractional FFT bins.
struct BandEdges {
    float lowBin;
    float highBin;
    float centreHz;
    float tiltDb;  // +3 dB per octave above 1 kHz, −3 dB per octave below
};

class SpectrumAnalyzer {
public:
    SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;  // a partner holds our address
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Takes effect on the next analysis; band count, range and rate need a reset() to apply.
    void configure(const AnalyzerConfig& config);
    const AnalyzerConfig& config() const { return config_; }
    // True when band count, range or sample rate differ from the table, or no table exists yet.
    bool needsReset() const;
    // Rebuilds the band table and zeroes the per-band values; gain, waveform scale, silence timer and
    // the beat/dynamics/section state stay.
    void reset();

    // Links a stereo side: both then use the larger gain reference and waveform scale of the two.
    // Null unlinks. The partner must outlive the link.
    void setPartner(SpectrumAnalyzer* partner) { partner_ = partner; }

    // Analyses the newest 2048 samples of the ring. Allocates nothing. `dt` is the time since the
    // last analysis in seconds (64-bit: the beat detector sums it).
    const AnalysisFrame& analyze(const SampleRing& ring, double dt);
    // Analyses the sample-by-sample sum of the newest 2048 samples of both rings.
    const AnalysisFrame& analyzeWithMic(const SampleRing& ring, const SampleRing& micRing, double dt);
    // Analyses 2048 given samples (oldest first).
    const AnalysisFrame& analyzeSamples(std::span<const float> samples, double dt);
    // The window of the last analysis, oldest first (non-finite samples already zeroed).
    std::span<const float> window() const { return input_; }
    // RMS of that window, taken in the same pass as the windowing (as `rootMeanSquare` gives it).
    float windowRms() const { return windowRms_; }

    const AnalysisFrame& frame() const { return frame_; }
    std::span<const BandEdges> bandTable() const { return bandTable_; }
    float gainReferenceDb() const { return gainRef_; }

private:
    void run(double dt);
    float shapeWave(float magnitude) const;

    AnalyzerConfig config_;
    AnalyzerConfig tableConfig_;  // what the band table was built for
    bool hasTable_ = false;
    Fft fft_;
    std::vector<float> input_;
    std::vector<float> window_;
    float windowGain_;
    float windowRms_ = 0.0f;
    std::vector<float> windowed_;
    std::vector<std::complex<float>> spectrum_;
    std::vector<float> binPower_;  // |X|² per bin
    int usedBins_ = 0;             // bins the band table reads
    // 0.9 · x^0.7 for x in 0..1, sampled for the waveform's shaping (a table: a power per sample is slow).
    static constexpr int kWaveShapeSteps = 4096;
    std::vector<float> waveShape_;
    std::vector<BandEdges> bandTable_;
    std::vector<float> bandCentres_;
    std::vector<float> value_, onsetInput_, smoothed_, peak_,
        peakHold_;  // per band; the beat tracker keeps the previous values
    std::vector<float> waveform_;
    float gainRef_ = -20.0f;
    float waveScale_ = 0.1f;
    float silenceSeconds_ = 10.0f;
    SpectrumAnalyzer* partner_ = nullptr;
    BeatTracker beat_;
    DynamicsTracker dynamics_;
    SectionFollower sections_;
    AnalysisFrame frame_;
};
