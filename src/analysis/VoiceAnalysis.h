// The frame loop's voice layer: how a frame uses the microphone, the voice analyser with its
// detector on the microphone ring, and the synthetic voice of the demo.
#pragma once

#include <array>

#include "analysis/SpectrumAnalyzer.h"
#include "analysis/VoiceDetector.h"

class AudioSource;

// What one frame does with the microphone.
enum class VoiceUse {
    None,          // no running microphone and no demo: no voice record
    MixIntoMusic,  // `mic_style` 1: the microphone is added to the music before its analysis
    Detect,        // `mic_style` 0: the voice analyser and detector make the record
    Demo,          // --voice-demo without a running microphone: the synthetic record
};

VoiceUse chooseVoiceUse(bool microphoneRunning, int micStyle, bool voiceDemo);

class VoiceAnalysis {
public:
    VoiceAnalysis();
    VoiceAnalysis(const VoiceAnalysis&) = delete;
    VoiceAnalysis& operator=(const VoiceAnalysis&) = delete;

    // Analyses the microphone's ring (at its sample rate, 48000 when it reports none) and feeds the
    // detector with the RMS of the microphone and `musicRms` (the music analysis's window, see
    // `MusicAnalysis::monoRms`). Null until the ring holds a whole analysis
    // window: the level of a freshly opened, still empty ring would set the noise floor and the echo
    // ratio to zero, and the slow rise of both would then take room noise and music for a voice for
    // seconds. Allocates nothing while the microphone keeps its rate.
    const VoiceRecord* detect(const AudioSource& microphone, float musicRms, float dt);
    // The synthetic voice at `seconds` since start.
    const VoiceRecord& demo(double seconds);

    const VoiceDetector& detector() const { return detector_; }

private:
    SpectrumAnalyzer analyzer_;
    VoiceDetector detector_;  // never reset while the program runs
    std::array<float, kVoiceBandCount> demoBands_{};
    VoiceRecord record_;
};
