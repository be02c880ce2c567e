// Pure design of the ten-band graphic equaliser: band centres, presets, the peaking biquads and the
// automatic pre-amp that keeps the strongest boost from clipping. Shared by the audio stage, the
// response curve of the settings page and the tests.
#pragma once

#include <array>
#include <complex>

inline constexpr int kEqBands = 10;
inline constexpr std::array<double, kEqBands> kEqCentresHz = {31.25, 62.5, 125,  250,  500,
                                                              1000,  2000, 4000, 8000, 16000};
inline constexpr double kEqQ = 1.41;
inline constexpr float kEqMaxGainDb = 12.0f;
inline constexpr float kEqSkipDb = 0.05f;  // bands closer to 0 dB than this are not filtered

using EqGains = std::array<float, kEqBands>;  // dB per band, low to high

struct EqPreset {
    const char* german;
    const char* english;
    EqGains gains;
};

inline constexpr std::array<EqPreset, 10> kEqPresets = {{
    {"Neutral", "Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Mehr Bass", "Bass boost", {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}},
    {"Mehr Höhen", "Treble boost", {0, 0, 0, 0, 0, 0, 1, 3, 5, 6}},
    {"Stimmen", "Vocals", {-3, -2, -1, 1, 3, 4, 3, 1, 0, -1}},
    {"Pop", "Pop", {-1, 1, 3, 4, 2, 0, -1, -1, 1, 2}},
    {"Rock", "Rock", {5, 4, 2, -1, -2, -1, 2, 3, 4, 4}},
    {"Elektronisch", "Electronic", {6, 5, 2, 0, -2, 0, 1, 2, 4, 5}},
    {"Jazz", "Jazz", {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},
    {"Klassik", "Classical", {4, 3, 2, 1, -1, -1, 0, 2, 3, 4}},
    {"Leise hören", "Low volume", {6, 4, 2, 0, -1, -1, 0, 1, 3, 4}},
}};

// Normalised biquad: y = b0·x + b1·x[-1] + b2·x[-2] − a1·y[-1] − a2·y[-2]. Identity by default.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool operator==(const Biquad&) const = default;
};

// The peaking filter of one band: Q 1.41, the centre limited to 0.45 × rate so the top band
// stays below Nyquist at low rates.
Biquad designPeakingBand(double gainDb, double centreHz, double sampleRate);

// Complex response of a biquad at angular frequency w (radians per sample).
std::complex<double> biquadResponse(const Biquad& q, double w);

struct EqDesign {
    std::array<Biquad, kEqBands> bands;  // identity where unused
    std::array<bool, kEqBands> used{};   // |gain| > kEqSkipDb
    bool active = false;                 // enabled and some band used
    double preamp = 1.0;                 // linear output attenuation
};

// Gains clamped to ±12 dB (a non-finite gain counts as 0).
EqGains clampEqGains(const EqGains& gains);

// Coefficients, active flag and pre-amp for the gains at the rate. Allocates nothing, so the audio
// thread may call it when the settings changed.
EqDesign designEqualizer(const EqGains& gains, bool enabled, double sampleRate);
