// Equaliser design: RBJ peaking biquads and the pre-amp from the combined response.
#include "player/EqualizerDesign.h"

#include <algorithm>
#include <cmath>

// The amplitude factor a is the square root of the linear gain, as the peaking form needs: 12 dB
// gives a = 10^0.3 ≈ 2.0. At 32 kHz the 16 kHz centre is pulled down to 14.4 kHz, short of the 16
// kHz Nyquist frequency.
Biquad designPeakingBand(double gainDb, double centreHz, double sampleRate) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double f = std::min(centreHz, 0.45 * sampleRate);
    const double w = 2.0 * M_PI * f / sampleRate;
    const double alpha = std::sin(w) / (2.0 * kEqQ);
    const double a0 = 1.0 + alpha / a;
    Biquad q;
    q.b0 = (1.0 + alpha * a) / a0;
    q.b1 = -2.0 * std::cos(w) / a0;
    q.b2 = (1.0 - alpha * a) / a0;
    q.a1 = q.b1;
    q.a2 = (1.0 - alpha / a) / a0;
    return q;
}

std::complex<double> biquadResponse(const Biquad& q, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    // The denominator's plus signs match the minus signs of the difference equation in Biquad, so
    // a1 and a2 are used here exactly as the filter stores them.
    return (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2);
}

EqGains clampEqGains(const EqGains& gains) {
    EqGains out{};
    for (int b = 0; b < kEqBands; ++b)
        out[b] = std::isfinite(gains[b]) ? std::clamp(gains[b], -kEqMaxGainDb, kEqMaxGainDb) : 0.0f;
    return out;
}

EqDesign designEqualizer(const EqGains& gains, bool enabled, double sampleRate) {
    EqDesign design;
    double largestGain = 0;
    for (int b = 0; b < kEqBands; ++b) {
        // A band within ±0.05 dB keeps the default identity biquad and is left out of the response
        // scan below.
        design.used[b] = std::fabs(gains[b]) > kEqSkipDb;
        if (!design.used[b]) continue;
        design.bands[b] = designPeakingBand(gains[b], kEqCentresHz[b], sampleRate);
        largestGain = std::max(largestGain, double(gains[b]));
        // Only a used band sets active, so all-flat gains leave the design inactive even when
        // enabled.
        design.active = enabled;
    }
    // An inactive design keeps preamp 1.
    if (!design.active) return design;
    // The strongest boost of the summed response between 20 Hz and 20 kHz, in 6-% steps.
    double peak = largestGain;
    // Starting from the largest band gain keeps the pre-amp at or below 1. The scan sums about 119
    // frequencies, each band floored at −120 dB so log10 never sees zero. One band at +6 dB peaks
    // near 6 dB, which gives a pre-amp near 0.5.
    for (double f = 20.0; f < 20000.0; f *= 1.06) {
        const double w = 2.0 * M_PI * f / sampleRate;
        double db = 0;
        for (int b = 0; b < kEqBands; ++b)
            if (design.used[b]) db += 20.0 * std::log10(std::max(std::abs(biquadResponse(design.bands[b], w)), 1e-6));
        peak = std::max(peak, db);
    }
    design.preamp = std::pow(10.0, -peak / 20.0);
    return design;
}
