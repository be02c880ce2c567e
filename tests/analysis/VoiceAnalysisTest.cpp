// The voice analysis on rings filled by hand: no record before the microphone ring holds a window,
// voice bands that put a tone where its frequency lies, the same bands as a full analyser, and the
// choice of what a frame does with the microphone.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/VoiceAnalysis.h"
#include "audio/AudioSource.h"

namespace {

// Writes whole blocks of kMaxWriteFrames, so the count written is frames rounded up to a whole
// number of blocks. position carries the sample index between calls, so a second call continues
// the same 48 kHz sine without a phase jump.
void writeTone(AudioSource& source, double hz, float amplitude, int frames, int64_t& position) {
    std::vector<float> block(kMaxWriteFrames);
    for (int done = 0; done < frames; done += kMaxWriteFrames) {
        for (int i = 0; i < kMaxWriteFrames; ++i, ++position)
            block[size_t(i)] = amplitude * float(std::sin(2 * M_PI * hz * double(position) / 48000.0));
        appendToRing(source.mono, block);
    }
}

TEST(VoiceAnalysis, NoRecordUntilTheMicrophoneRingHoldsAWindow) {
    auto microphone = std::make_unique<AudioSource>();
    auto music = std::make_unique<AudioSource>();
    VoiceAnalysis voice;
    int64_t position = 0;
    // After one call of writeTone the microphone ring is still too short for a window, so detect
    // must return nullptr. After the second call it holds enough, and a record with
    // kVoiceBandCount bands appears.
    writeTone(*microphone, 300, 0.2f, 1024, position);
    // The music source stays empty; its level is passed only as the echo reference.
    EXPECT_EQ(voice.detect(*microphone, rmsLevel(*music), 1 / 60.0f), nullptr);
    writeTone(*microphone, 300, 0.2f, 1024, position);
    const VoiceRecord* record = voice.detect(*microphone, rmsLevel(*music), 1 / 60.0f);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bands.size(), size_t(kVoiceBandCount));
}

TEST(VoiceAnalysis, BandsPlaceTheToneAndMatchAFullAnalyser) {
    struct Case {
        double hz;
    };
    for (const Case c : {Case{150}, Case{600}, Case{2500}}) {
        auto microphone = std::make_unique<AudioSource>();
        auto music = std::make_unique<AudioSource>();
        VoiceAnalysis voice;
        SpectrumAnalyzer full;
        AnalyzerConfig config;
        // The 1e-5 comparison below holds only if VoiceAnalysis uses this same band count,
        // frequency range and smoothing internally.
        config.bandCount = kVoiceBandCount;
        config.minHz = kVoiceMinHz;
        config.maxHz = kVoiceMaxHz;
        config.smoothing = 0.4f;
        full.configure(config);
        // Resetting gives the full analyser the same starting smoothing state as a fresh
        // VoiceAnalysis.
        full.reset();
        int64_t position = 0;
        const VoiceRecord* record = nullptr;
        for (int frame = 0; frame < 60; ++frame) {
            writeTone(*microphone, c.hz, 0.2f, 1024, position);
            record = voice.detect(*microphone, rmsLevel(*music), 1 / 60.0f);
            // The full analyser starts with the voice's first record, so both have smoothed over
            // the same number of frames.
            if (record) full.analyze(microphone->mono, 1 / 60.0f);  // from the voice's first window on
        }
        ASSERT_NE(record, nullptr);
        int loudest = 0;
        for (int b = 1; b < kVoiceBandCount; ++b)
            if (record->bands[size_t(b)] > record->bands[size_t(loudest)]) loudest = b;
        const BandEdges& band = full.bandTable()[size_t(loudest)];
        const double binHz = 48000.0 / kAnalysisSize;
        // Allows 6 % either way. For 600 Hz the loudest band must start below 636 Hz and end above
        // about 566 Hz.
        EXPECT_LE(band.lowBin * binHz, c.hz * 1.06) << c.hz;
        EXPECT_GE(band.highBin * binHz, c.hz / 1.06) << c.hz;
        for (int b = 0; b < kVoiceBandCount; ++b)
            EXPECT_NEAR(record->bands[size_t(b)], full.frame().bands[size_t(b)], 1e-5f) << c.hz << " band " << b;
        // A tone present from the first frame is learned as background and gives no presence.
        EXPECT_LT(record->presence, 0.01f) << "a tone heard from the start is the room, not a voice";
    }
}

TEST(VoiceAnalysis, WhatAFrameDoesWithTheMicrophone) {
    struct Case {
        bool running;
        int style;
        bool demo;
        VoiceUse use;
    };
    // While running, style 1 mixes into the music and any other style detects, whatever demo says.
    // When not running, demo gives Demo and otherwise nothing.
    for (const Case c : {Case{true, 0, false, VoiceUse::Detect}, Case{true, 1, false, VoiceUse::MixIntoMusic},
                         Case{true, 0, true, VoiceUse::Detect}, Case{false, 0, true, VoiceUse::Demo},
                         Case{false, 1, true, VoiceUse::Demo}, Case{false, 0, false, VoiceUse::None}})
        EXPECT_EQ(chooseVoiceUse(c.running, c.style, c.demo), c.use) << c.running << c.style << c.demo;
}

}  // namespace
