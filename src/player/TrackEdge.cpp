// Track-edge analysis: loud frames, onset envelopes from the 1024-point spectrum (full band and
// bass), a tempo from their autocorrelation with a prior around 120 BPM, and a beat grid fitted by
// a search around that period.
#include "player/TrackEdge.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "analysis/Fft.h"
#include "player/DecodeFile.h"

namespace {

constexpr int kWindow = 1024;

// value − mean of its ±w neighbourhood (clipped to the envelope), floored at 0.
std::vector<double> adaptive(const std::vector<double>& e, size_t w) {
    // Prefix sums give each window mean in constant time: the sum of e[lo..hi] is prefix[hi+1] −
    // prefix[lo]; near the edges the window is clipped, e.g. w = 2 at i = 0 averages e[0..2].
    std::vector<double> prefix(e.size() + 1, 0.0);
    for (size_t i = 0; i < e.size(); ++i) prefix[i + 1] = prefix[i] + e[i];
    std::vector<double> out(e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        const size_t lo = i >= w ? i - w : 0, hi = std::min(e.size() - 1, i + w);
        const double mean = (prefix[hi + 1] - prefix[lo]) / double(hi - lo + 1);
        out[i] = std::max(e[i] - mean, 0.0);
    }
    return out;
}

double interpolate(const std::vector<double>& e, double x) {
    const size_t i = size_t(x);
    const double t = x - double(i);
    // Reads e[i + 1], so x must stay below size − 1; the grid search keeps x + 1 < count.
    return e[i] * (1.0 - t) + e[i + 1] * t;
}

}  // namespace

TrackEdge analyzeEdgeSamples(std::span<const float> mono, uint32_t sampleRate, double from) {
    TrackEdge edge;
    edge.from = from;
    const size_t n = mono.size();
    if (sampleRate == 0 || n < 4096) return edge;
    const double r = sampleRate;
    // The hop scales with the rate so it stays about 11.6 ms: 512 samples at 44100 Hz, 557 at
    // 48000 Hz.
    const size_t hop = size_t(std::max(std::lround(r * 512.0 / 44100.0), 1L));
    const double hopSec = double(hop) / r;
    auto sample = [&](size_t i) { return std::isfinite(mono[i]) ? double(mono[i]) : 0.0; };

    // Loud frames.
    const size_t frames = n / hop;
    bool anyLoud = false;
    size_t first = 0, last = 0;
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (size_t k = f * hop; k < (f + 1) * hop; ++k) sum += sample(k) * sample(k);
        if (std::sqrt(sum / double(hop)) < kEdgeLoudRms) continue;
        if (!anyLoud) first = f;
        anyLoud = true;
        last = f;
    }
    if (!anyLoud) return edge;
    edge.soundStart = double(first) * hopSec;
    edge.soundEnd = double(last + 1) * hopSec;
    edge.valid = true;

    // Onset envelopes: positive change of the log spectrum, full band up to 8 kHz and bass up to 150 Hz.
    const size_t count = (n - kWindow) / hop;
    // A bin spans r/1024 Hz, so 8000·1024/r bins reach 8 kHz (185 at 44100 Hz) and 150·1024/r
    // reach 150 Hz (3 at 44100 Hz); the bass band keeps at least 2 bins.
    const int fullBins = std::min(int(8192000.0 / r), kWindow / 2);
    const int bassBins = std::max(int(153600.0 / r), 2);
    Fft fft(kWindow);
    std::vector<float> window(kWindow), frame(kWindow);
    for (int k = 0; k < kWindow; ++k) window[k] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * k / kWindow));
    std::vector<std::complex<float>> spectrum(kWindow / 2 + 1);
    std::vector<float> logMag(kWindow / 2 + 1), previous(kWindow / 2 + 1);
    std::vector<double> full(count, 0.0), bass(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < kWindow; ++k) frame[k] = float(sample(i * hop + k)) * window[k];
        fft.forward(frame, spectrum);
        // Bin 0 (DC) is skipped; log1p compresses loud and quiet bins onto a comparable scale.
        for (int b = 1; b <= std::max(fullBins, bassBins); ++b) logMag[b] = std::log1p(1000.0f * std::abs(spectrum[b]));
        // The first frame has no predecessor, so its flux stays 0.
        if (i > 0) {
            for (int b = 1; b <= fullBins; ++b) full[i] += std::max(logMag[b] - previous[b], 0.0f);
            for (int b = 1; b <= bassBins; ++b) bass[i] += std::max(logMag[b] - previous[b], 0.0f);
        }
        // Swapping makes this frame the next one's `previous` without copying.
        std::swap(logMag, previous);
    }
    // ±0.2 s in hops, e.g. 17 at 44100 Hz.
    const size_t w = std::max<size_t>(size_t(0.2 / hopSec), 1);
    full = adaptive(full, w);
    bass = adaptive(bass, w);
    double sumFull = 0, sumBass = 0;
    for (size_t i = 0; i < count; ++i) sumFull += full[i], sumBass += bass[i];
    // Scales the bass envelope to the full band's total, so combined weights bass twice; without
    // any bass flux it is the full band alone.
    const double a = sumBass > 1e-9 ? sumFull / sumBass : 0.0;
    std::vector<double> combined(count);
    for (size_t i = 0; i < count; ++i) combined[i] = full[i] + 2.0 * bass[i] * a;

    // Autocorrelation over lags of 180 … 70 BPM; a stretch too short for the longest lag has no tempo.
    const size_t lagMin = size_t(std::floor(60.0 / (hopSec * 180.0)));
    const size_t lagMax = size_t(std::ceil(60.0 / (hopSec * 70.0)));
    // lagMin ≥ 2 leaves room for the lag below it at 334; count > lagMax + 1 gives acf(lagMax + 1)
    // at least one term.
    if (lagMin < 2 || count <= lagMax + 1) return edge;
    auto acf = [&](size_t lag) {
        double s = 0;
        for (size_t i = 0; i + lag < count; ++i) s += combined[i] * combined[i + lag];
        return s / double(count - lag);
    };
    const double acf0 = acf(0);
    // Also rejects NaN; an envelope with no onsets leaves bpm at 0.
    if (!(acf0 > 0)) return edge;
    std::vector<double> ac(lagMax + 2, 0.0);
    // One lag on each side of the range, so the parabola at 345 can read ac[best ± 1].
    for (size_t lag = lagMin - 1; lag <= lagMax + 1; ++lag) ac[lag] = acf(lag);
    size_t best = lagMin;
    double bestScore = -1, mean = 0;
    for (size_t lag = lagMin; lag <= lagMax; ++lag) {
        const double bpm = 60.0 / (double(lag) * hopSec);
        // A log-normal weight: 1 at 120 BPM, about 0.61 at 0.7 octave away (about 74 or 195 BPM).
        const double prior = std::exp(-0.5 * std::pow(std::log2(bpm / 120.0) / 0.7, 2.0));
        if (ac[lag] * prior > bestScore) bestScore = ac[lag] * prior, best = lag;
        mean += ac[lag];
    }
    mean /= double(lagMax - lagMin + 1);
    double period = double(best);
    const double curvature = ac[best - 1] - 2.0 * ac[best] + ac[best + 1];
    // Vertex of the parabola through the three points, used only at a downward peak and limited to
    // half a lag either side.
    if (curvature < 0) period += std::clamp((ac[best - 1] - ac[best + 1]) * 0.5 / curvature, -0.5, 0.5);
    // How far the peak rises above the range's mean, relative to lag 0, times 2.5: a peak 40 % of
    // the way up already gives 1.
    edge.confidence = std::clamp((ac[best] - mean) / (acf0 - mean + 1e-12) * 2.5, 0.0, 1.0);

    // Beat grid: the period and phase whose pulses collect the most onset energy.
    const bool bassHasOnsets = std::any_of(bass.begin(), bass.end(), [](double v) { return v > 0; });
    const std::vector<double>& env = bassHasOnsets ? bass : combined;
    double bestP = period, bestPhase = 0, bestSum = -1;
    for (int step = 0; step <= 60; ++step) {
        // 61 candidate periods from 98.5 % to 101.5 % of the estimate, each tried at every
        // quarter-hop phase.
        const double p = period * (0.985 + 0.0005 * step);
        for (double phase = 0; phase < p; phase += 0.25) {
            double sum = 0;
            for (double x = phase; x + 1 < double(count); x += p) sum += interpolate(env, x);
            if (sum > bestSum) bestSum = sum, bestP = p, bestPhase = phase;
        }
    }
    edge.bpm = 60.0 / (bestP * hopSec);
    const double beatPeriod = 60.0 / edge.bpm;
    // Envelope index i stands for a window starting at i·hop; adding half the window in seconds
    // puts the beat at the window's centre before it is folded into the first period.
    double beat = bestPhase * hopSec + 512.0 / r;
    beat -= std::floor(beat / beatPeriod) * beatPeriod;
    edge.beat = std::max(beat, 0.0);
    return edge;
}

TrackEdge analyzeTrackEdge(const std::filesystem::path& path, double from, double length,
                           const std::atomic<bool>* cancel) {
    std::vector<float> mono;
    uint32_t rate = 0, channels = 0;
    const bool ok = decodeFile(
        path, rate, channels,
        [&](uint32_t r, uint32_t) { mono.reserve(size_t(std::max(length, 0.0) * r) + kDecodeBlockFrames); },
        [&](const float* frames, uint64_t count) {
            // Checked per block, so a cancel stops the decode at the next block.
            if (cancel && cancel->load(std::memory_order_relaxed)) return false;
            for (uint64_t f = 0; f < count; ++f) {
                float sum = 0;
                for (uint32_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
                mono.push_back(sum / float(channels));
            }
            return true;
        },
        from, length);
    // Tested again after decoding, so a cancel that came during the last block still gives a
    // zeroed edge rather than an analysis of a partial stretch.
    if (!ok || (cancel && cancel->load())) {
        TrackEdge edge;
        edge.from = from;
        return edge;
    }
    return analyzeEdgeSamples(mono, rate, from);
}
