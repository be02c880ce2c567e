// Configuration with the reset rule and the per-frame run of the mono and stereo analysers.
#include "analysis/MusicAnalysis.h"

#include "audio/AudioSource.h"
#include "settings/Settings.h"

// A field-by-field copy, so the live run and the offline run turn one Settings into the same
// AnalysisSettings.
AnalysisSettings analysisSettingsFrom(const Settings& settings) {
    AnalysisSettings config;
    config.bandCount = settings.band_count;
    config.sensitivityDb = settings.sensitivity_db;
    config.smoothing = settings.smoothing;
    config.autoGain = settings.auto_gain;
    config.stereo = settings.stereo;
    return config;
}

// configure only stores the config, so sensitivity, smoothing and auto-gain changes reach the next
// run at once. Band tables and per-band state are rebuilt only when needsReset sees a new band
// count, range or sample rate, or no table yet.
void configureMusicAnalyzer(SpectrumAnalyzer& analyzer, const AnalysisSettings& settings, int sampleRate) {
    AnalyzerConfig config;
    config.bandCount = settings.bandCount;
    config.minHz = kMusicMinHz;
    config.maxHz = kMusicMaxHz;
    config.sensitivityDb = settings.sensitivityDb;
    config.smoothing = settings.smoothing;
    config.autoGain = settings.autoGain;
    // A rate of zero or below becomes 48000 Hz, the same fallback reset uses.
    config.sampleRate = sampleRate > 0 ? sampleRate : 48000;
    analyzer.configure(config);
    if (analyzer.needsReset()) analyzer.reset();
}

// Each side takes the other as partner, so the pair shares the larger gain reference and waveform
// scale and their levels stay comparable; mono has no partner.
MusicAnalysis::MusicAnalysis() {
    left_.setPartner(&right_);
    right_.setPartner(&left_);
}

const AnalysisFrame& MusicAnalysis::run(const AudioSource& source, const AnalysisSettings& settings, double dt,
                                        const SampleRing* micRing) {
    const int rate = source.sampleRate.load(std::memory_order_relaxed);
    configureMusicAnalyzer(mono_, settings, rate);
    if (micRing) {
        mono_.analyzeWithMic(source.mono, *micRing, dt);
    } else {
        mono_.analyze(source.mono, dt);
    }
    // When this is false, left_ and right_ keep their last state untouched and left()/right()
    // return null.
    hasStereo_ = settings.stereo && source.stereo.load(std::memory_order_relaxed);
    if (hasStereo_) {
        configureMusicAnalyzer(left_, settings, rate);
        configureMusicAnalyzer(right_, settings, rate);
        if (micRing) {
            left_.analyzeWithMic(source.left, *micRing, dt);
            right_.analyzeWithMic(source.right, *micRing, dt);
        } else {
            left_.analyze(source.left, dt);
            right_.analyze(source.right, dt);
        }
    }
    // Callers get the mono frame; the pair is read through left() and right().
    return mono_.frame();
}

const AnalysisFrame& MusicAnalysis::runOnSamples(std::span<const float> mono, std::span<const float> left,
                                                 std::span<const float> right, int sampleRate,
                                                 const AnalysisSettings& settings, double dt) {
    configureMusicAnalyzer(mono_, settings, sampleRate);
    mono_.analyzeSamples(mono, dt);
    // Empty side spans mean mono input, so the pair is skipped whatever the setting.
    hasStereo_ = settings.stereo && !left.empty() && !right.empty();
    if (hasStereo_) {
        configureMusicAnalyzer(left_, settings, sampleRate);
        configureMusicAnalyzer(right_, settings, sampleRate);
        left_.analyzeSamples(left, dt);
        right_.analyzeSamples(right, dt);
    }
    return mono_.frame();
}

// windowRms_ is taken after non-finite samples are zeroed and, with a mic, after the mic is added,
// so it is the level of the mixed window.
float MusicAnalysis::monoRms() const {
    return mono_.windowRms();
}
