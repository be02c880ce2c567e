// The voice analyser's fixed configuration and the detector fed from the two rings.
#include "analysis/VoiceAnalysis.h"

#include "audio/AudioSource.h"

namespace {

AnalyzerConfig voiceAnalyzerConfig(int sampleRate) {
    AnalyzerConfig config;
    config.bandCount = kVoiceBandCount;
    config.minHz = kVoiceMinHz;
    config.maxHz = kVoiceMaxHz;
    config.sensitivityDb = 0.0f;
    config.smoothing = 0.4f;
    config.autoGain = true;
    config.sampleRate = sampleRate > 0 ? sampleRate : 48000;
    config.bandsOnly = true;  // the record holds bands only; beat, waveform and sections would be wasted
    return config;
}

}  // namespace

VoiceUse chooseVoiceUse(bool microphoneRunning, int micStyle, bool voiceDemo) {
    if (microphoneRunning) return micStyle == 1 ? VoiceUse::MixIntoMusic : VoiceUse::Detect;
    return voiceDemo ? VoiceUse::Demo : VoiceUse::None;
}

VoiceAnalysis::VoiceAnalysis() {
    analyzer_.configure(voiceAnalyzerConfig(48000));
    analyzer_.reset();
}

const VoiceRecord* VoiceAnalysis::detect(const AudioSource& microphone, float musicRms, float dt) {
    if (microphone.mono.written.load(std::memory_order_acquire) < kAnalysisSize) return nullptr;
    analyzer_.configure(voiceAnalyzerConfig(microphone.sampleRate.load()));
    if (analyzer_.needsReset()) analyzer_.reset();
    // One copy of the microphone window serves both its spectrum and its level.
    const AnalysisFrame& frame = analyzer_.analyze(microphone.mono, dt);
    record_ = detector_.update(analyzer_.windowRms(), musicRms, frame.bands, dt);
    return &record_;
}

const VoiceRecord& VoiceAnalysis::demo(double seconds) {
    record_ = syntheticVoice(seconds, demoBands_);
    return record_;
}
