// The per-frame spectrum analysis: window, FFT, band levels, gain, smoothing, peaks, summaries,
// waveform and silence, then the beat, dynamics and section detectors.
#include "analysis/SpectrumAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "audio/SampleRing.h"

namespace {

constexpr int kBins = kAnalysisSize / 2 + 1;  // 1025
constexpr int kLastBin = kBins - 1;
constexpr float kFloorDb = -120.0f;
constexpr float kWindowDb = 44.0f;  // dB below the reference that map to 0..1
constexpr float kSilenceDb = -70.0f;

float meanOfRange(std::span<const float> values, std::span<const float> centres, float lowHz, float highHz) {
    float sum = 0.0f;
    int count = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (centres[i] >= lowHz && centres[i] < highHz) {
            sum += values[i];
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer()
    : fft_(kAnalysisSize),
      input_(kAnalysisSize, 0.0f),
      window_(kAnalysisSize),
      windowed_(kAnalysisSize),
      spectrum_(kBins),
      binPower_(kBins, 0.0f),
      waveShape_(kWaveShapeSteps + 2),
      waveform_(kWaveformSize, 0.0f) {
    double sum = 0.0;
    for (int i = 0; i < kAnalysisSize; ++i) {
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kAnalysisSize - 1)));
        sum += window_[i];
    }
    windowGain_ = static_cast<float>(2.0 / sum);
    for (int i = 0; i <= kWaveShapeSteps + 1; ++i) {
        waveShape_[i] =
            0.9f * static_cast<float>(std::pow(std::min(1.0, static_cast<double>(i) / kWaveShapeSteps), 0.7));
    }
    frame_.waveform = waveform_;
}

float SpectrumAnalyzer::shapeWave(float magnitude) const {
    const float at = magnitude * kWaveShapeSteps;
    const int i = static_cast<int>(at);
    return waveShape_[i] + (waveShape_[i + 1] - waveShape_[i]) * (at - static_cast<float>(i));
}

void SpectrumAnalyzer::configure(const AnalyzerConfig& config) {
    config_ = config;
}

bool SpectrumAnalyzer::needsReset() const {
    return !hasTable_ || bandTable_.empty() || config_.bandCount != tableConfig_.bandCount ||
           config_.minHz != tableConfig_.minHz || config_.maxHz != tableConfig_.maxHz ||
           config_.sampleRate != tableConfig_.sampleRate;
}

void SpectrumAnalyzer::reset() {
    tableConfig_ = config_;
    hasTable_ = true;
    const int n = std::max(1, config_.bandCount);
    const float rate = static_cast<float>(config_.sampleRate > 0 ? config_.sampleRate : 48000);
    const float top = std::min(config_.maxHz, 0.95f * rate / 2.0f);
    const double ratio = static_cast<double>(top) / config_.minHz;
    const float binWidth = rate / static_cast<float>(kAnalysisSize);
    bandTable_.resize(n);
    bandCentres_.resize(n);
    for (int i = 0; i < n; ++i) {
        const double lo = config_.minHz * std::pow(ratio, static_cast<double>(i) / n);
        const double hi = config_.minHz * std::pow(ratio, static_cast<double>(i + 1) / n);
        const double centre = std::sqrt(lo * hi);
        bandTable_[i] = {static_cast<float>(lo / binWidth), static_cast<float>(hi / binWidth),
                         static_cast<float>(centre), static_cast<float>(3.0 * std::log2(centre / 1000.0))};
        bandCentres_[i] = static_cast<float>(centre);
    }
    // Bins above the highest band are never read (a voice analyser stops at 4 kHz).
    usedBins_ = std::clamp(static_cast<int>(std::ceil(bandTable_.back().highBin)) + 2, 1, kBins);
    for (auto* values : {&value_, &onsetInput_, &smoothed_, &peak_, &peakHold_}) values->assign(n, 0.0f);
    beat_.configure(bandCentres_);
    sections_.reserve(n);
    frame_.bands = smoothed_;
    frame_.peaks = peak_;
}

const AnalysisFrame& SpectrumAnalyzer::analyze(const SampleRing& ring, double dt) {
    snapshot(ring, input_);
    run(dt);
    return frame_;
}

const AnalysisFrame& SpectrumAnalyzer::analyzeWithMic(const SampleRing& ring, const SampleRing& micRing, double dt) {
    snapshot(ring, input_);
    snapshot(micRing, windowed_);  // borrowed as scratch; run() overwrites it
    for (int i = 0; i < kAnalysisSize; ++i) input_[i] += windowed_[i];
    run(dt);
    return frame_;
}

const AnalysisFrame& SpectrumAnalyzer::analyzeSamples(std::span<const float> samples, double dt) {
    const size_t count = std::min(samples.size(), input_.size());
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::copy(samples.end() - static_cast<std::ptrdiff_t>(count), samples.end(),
              input_.end() - static_cast<std::ptrdiff_t>(count));
    run(dt);
    return frame_;
}

void SpectrumAnalyzer::run(double dt) {
    if (!hasTable_) reset();
    // A NaN or infinity in the input would stay in the smoothed bands and the flux statistics for
    // good; it counts as silence instead. One pass filters, windows and sums the squares (eight
    // partial sums in the order `rootMeanSquare` adds them), written without a branch so the
    // compiler can vectorise it.
    static_assert(kAnalysisSize % 8 == 0);
    std::array<float, 8> partial{};
    for (int i = 0; i < kAnalysisSize; i += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            float& sample = input_[i + lane];
            sample = std::fabs(sample) <= std::numeric_limits<float>::max() ? sample : 0.0f;
            windowed_[i + lane] = sample * window_[i + lane];
            partial[lane] += sample * sample;
        }
    }
    double squares = 0.0;
    for (const float p : partial) squares += p;
    windowRms_ = static_cast<float>(std::sqrt(squares / kAnalysisSize));
    const double frameSeconds = std::clamp(std::isfinite(dt) ? dt : 0.0, 0.0001, 0.25);
    const float t = float(frameSeconds);
    const int n = static_cast<int>(bandTable_.size());

    // Spectrum as power per bin; dB are taken per band below (the maximum of the levels is the
    // level of the maximum power), which saves a logarithm per bin.
    fft_.forward(windowed_, spectrum_);
    const float* bins = reinterpret_cast<const float*>(spectrum_.data());
    for (int k = 0; k < usedBins_; ++k) binPower_[k] = bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1];
    auto levelDb = [&](float power) { return 20.0f * std::log10(std::sqrt(power) * windowGain_ + 1e-9f); };

    // Raw band levels; bands narrower than a bin interpolate between bins.
    float maxDb = kFloorDb;
    for (int b = 0; b < n; ++b) {
        const BandEdges& band = bandTable_[b];
        float raw;
        if (band.highBin - band.lowBin < 1.0f) {
            const float centre = std::clamp((band.lowBin + band.highBin) / 2.0f, 0.0f, static_cast<float>(kLastBin));
            const int lower = static_cast<int>(centre);
            const int upper = std::min(lower + 1, kLastBin);
            const float frac = centre - static_cast<float>(lower);
            const float lowerDb = levelDb(binPower_[lower]);
            raw = lowerDb + (levelDb(binPower_[upper]) - lowerDb) * frac;
        } else {
            const int first = static_cast<int>(std::ceil(band.lowBin));
            const int last = std::min(static_cast<int>(std::floor(band.highBin)), kLastBin);
            raw = kFloorDb;
            if (first <= last)
                raw = levelDb(*std::max_element(binPower_.begin() + first, binPower_.begin() + last + 1));
        }
        raw += band.tiltDb;
        value_[b] = raw;  // holds the raw level until the band values below replace it
        maxDb = b == 0 ? raw : std::max(maxDb, raw);
        onsetInput_[b] = clamp01((raw + 100.0f) / 70.0f);
    }

    // Gain reference: quick to rise, 6 dB/s to fall, shared with a stereo partner.
    if (config_.autoGain) {
        if (maxDb > gainRef_) {
            gainRef_ += (1.0f - std::exp(-t / 0.05f)) * (maxDb - gainRef_);
        } else {
            gainRef_ -= 6.0f * t;
        }
        gainRef_ = std::clamp(gainRef_, -42.0f, 6.0f);
    } else {
        gainRef_ = -6.0f;
    }
    const float reference = partner_ ? std::max(gainRef_, partner_->gainRef_) : gainRef_;

    // Band values, smoothing and peaks.
    const float floorDb = reference - config_.sensitivityDb - kWindowDb;
    const float attack = std::exp(-t / 0.012f);
    const float release = std::exp(-t / std::max(0.06f + 0.34f * config_.smoothing, 0.0001f));
    for (int b = 0; b < n; ++b) {
        const float linear = clamp01((value_[b] - floorDb) / kWindowDb);
        const float v = linear * std::sqrt(linear);  // ^1.5
        value_[b] = v;
        smoothed_[b] += (1.0f - (v > smoothed_[b] ? attack : release)) * (v - smoothed_[b]);
        if (smoothed_[b] >= peak_[b]) {
            peak_[b] = smoothed_[b];
            peakHold_[b] = 0.35f;
        } else {
            peakHold_[b] -= t;
            if (peakHold_[b] <= 0.0f) peak_[b] = std::max(peak_[b] - 0.9f * t, smoothed_[b]);
        }
    }

    // Summaries.
    frame_.bass = meanOfRange(smoothed_, bandCentres_, 20.0f, 250.0f);
    frame_.mids = meanOfRange(smoothed_, bandCentres_, 250.0f, 4000.0f);
    frame_.highs = meanOfRange(smoothed_, bandCentres_, 4000.0f, 20000.0f);
    frame_.level = meanOfRange(smoothed_, bandCentres_, -1.0f, INFINITY);
    if (config_.bandsOnly) return;  // the voice layer reads the bands alone

    // Beat and dynamics.
    const BeatResult beat = beat_.update(value_, frameSeconds);
    frame_.beat = beat.beat;
    frame_.beatPulse = beat.pulse;
    frame_.bpm = beat.bpm;
    const DynamicsResult dynamics = dynamics_.update(input_, beat.beat, float(beat_.secondsSinceBeat()), t);
    frame_.dynamics = dynamics.dynamics;
    frame_.drop = dynamics.drop;

    // Waveform from the latest rising zero crossing, so a steady tone stands still.
    int start = 1024;
    for (int i = 1024; i >= 2; --i) {
        if (input_[i - 1] < 0.0f && input_[i] >= 0.0f) {
            start = i;
            break;
        }
    }
    float largest = 0.0f;
    for (int j = 0; j < kWaveformSize; ++j) {
        waveform_[j] = (input_[start + 2 * j] + input_[start + 2 * j + 1]) / 2.0f;
        largest = std::max(largest, std::fabs(waveform_[j]));
    }
    waveScale_ = std::max({largest, waveScale_ * std::exp(-t / 0.8f), 0.02f});
    const float scale = partner_ ? std::max(waveScale_, partner_->waveScale_) : waveScale_;
    for (float& w : waveform_) {
        const float x = std::clamp(w / scale, -1.0f, 1.0f);
        w = std::copysign(shapeWave(std::fabs(x)), x);
    }

    // Silence after 3 s below −70 dB.
    silenceSeconds_ = maxDb < kSilenceDb ? silenceSeconds_ + t : 0.0f;
    frame_.silent = silenceSeconds_ > 3.0f;

    // Song sections.
    frame_.section = sections_.update(onsetInput_, dynamics.drop, maxDb >= kSilenceDb, float(dt));
}
