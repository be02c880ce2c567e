// The voice detector on scripted microphone and music levels at a fixed frame time: noise, syllables,
// loudspeaker echo and the band centroid; and the synthetic voice of the demo at chosen times.
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/VoiceDetector.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Runs the detector for `seconds` with levels given per time; returns the last record and what
// happened on the way. The script keeps time and the previous pulse across calls.
struct DriveResult {
    VoiceRecord last;
    float maxPresence = 0.0f;
    float maxPulse = 0.0f;
    int pulseStarts = 0;  // frames in which the pulse rose (it jumped to 1)
};

struct Script {
    VoiceDetector detector;
    double t = 0;
    float lastPulse = 0.0f;

    DriveResult drive(double seconds, const std::function<float(double)>& mic,
                      const std::function<float(double)>& music, std::span<const float> bands = {}) {
        DriveResult run;
        const int frames = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < frames; ++i) {
            t += kDt;
            run.last = detector.update(mic(t), music(t), bands, kDt);
            run.maxPresence = std::max(run.maxPresence, run.last.presence);
            run.maxPulse = std::max(run.maxPulse, run.last.pulse);
            if (run.last.pulse > lastPulse) ++run.pulseStarts;
            lastPulse = run.last.pulse;
        }
        return run;
    }
};

// A room hiss that wobbles by a few per cent, as a real noise floor does.
float hiss(double t) {
    return 0.002f * (1.0f + 0.05f * static_cast<float>(std::sin(37.0 * t)));
}

float silence(double) {
    return 0.0f;
}

TEST(VoiceDetector, SteadyNoiseNeverBecomesPresent) {
    Script script;
    const DriveResult run = script.drive(30.0, hiss, silence);
    EXPECT_LT(run.maxPresence, 0.01f);
    EXPECT_EQ(run.pulseStarts, 0);
    EXPECT_NEAR(script.detector.noiseFloor(), 0.002f, 0.0003f);
}

TEST(VoiceDetector, SyllablePulsesAndASecondOneDuringTheDecayDoesNotRetrigger) {
    Script script;
    script.drive(2.0, hiss, silence);
    auto speaking = [](double now) { return hiss(now) + 0.1f; };
    const DriveResult first = script.drive(0.08, speaking, silence);
    EXPECT_GT(first.maxPulse, 0.9f) << "a syllable sets the pulse to 1";
    EXPECT_EQ(first.pulseStarts, 1);

    // A second syllable 100 ms later, while the pulse (decaying with 0.3 s) is still above 0.4: its
    // rise does not pulse again.
    script.drive(0.1, hiss, silence);
    ASSERT_GT(script.lastPulse, 0.4f);
    const DriveResult second = script.drive(0.1, speaking, silence);
    EXPECT_EQ(second.pulseStarts, 0) << "no retrigger while the pulse is above 0.4";

    // Once the pulse has decayed, the next syllable pulses again.
    script.drive(1.5, hiss, silence);
    const DriveResult third = script.drive(0.15, speaking, silence);
    EXPECT_EQ(third.pulseStarts, 1);
    EXPECT_GT(third.maxPulse, 0.9f);
    EXPECT_GT(third.maxPresence, 0.5f);
}

TEST(VoiceDetector, LoudspeakerEchoWithoutSpeakerStaysAbsent) {
    Script script;
    // Loud music whose level swings with the beat; the microphone hears 0.3 of it plus the room.
    auto music = [](double now) { return 0.2f * (1.0f + 0.5f * static_cast<float>(std::sin(2 * M_PI * 2 * now))); };
    auto mic = [&](double now) { return 0.3f * music(now) + hiss(now); };
    script.drive(1.5, mic, music);  // the ratio settles
    const DriveResult settled = script.drive(20.0, mic, music);
    EXPECT_LT(settled.maxPresence, 0.1f);
    EXPECT_NEAR(script.detector.echoRatio(), 0.3f, 0.05f);

    // A speaker over the same music is still found.
    auto speaking = [&](double now) { return mic(now) + 0.08f; };
    const DriveResult voice = script.drive(0.5, speaking, music);
    EXPECT_GT(voice.last.presence, 0.5f);
}

TEST(VoiceDetector, PitchFollowsTheBandCentroid) {
    auto voice = [](double) { return 0.05f; };
    struct Case {
        int peakBand;
        float expected;
    };
    for (const Case c : {Case{0, 0.0f}, Case{8, 8.0f / 31}, Case{31, 1.0f}}) {
        Script script;
        std::array<float, kVoiceBandCount> bands{};
        bands[size_t(c.peakBand)] = 0.8f;
        script.drive(0.5, silence, silence, bands);
        const DriveResult run = script.drive(2.0, voice, silence, bands);
        EXPECT_NEAR(run.last.pitch, c.expected, 0.01f) << "band " << c.peakBand;
        EXPECT_EQ(run.last.bands.data(), bands.data());
    }
    // Two equal peaks: the centroid lies between them; without a voice the pitch stays where it was.
    Script script;
    std::array<float, kVoiceBandCount> bands{};
    bands[4] = bands[20] = 0.5f;
    script.drive(0.5, silence, silence, bands);
    const float pitch = script.drive(2.0, voice, silence, bands).last.pitch;
    EXPECT_NEAR(pitch, 12.0f / 31, 0.01f);
    bands.fill(0.0f);
    bands[31] = 1.0f;
    const DriveResult quiet = script.drive(3.0, silence, silence, bands);
    EXPECT_NEAR(quiet.last.pitch, pitch, 1e-6f);
}

TEST(VoiceDetector, LargeFrameTimesAreClamped) {
    // One frame of 10 s counts as 0.25 s: presence rises by 1 - exp(-0.25 / 0.12), not to 1.
    VoiceDetector detector;
    detector.update(0.0f, 0.0f, {}, kDt);
    const VoiceRecord record = detector.update(0.1f, 0.0f, {}, 10.0f);
    EXPECT_NEAR(record.presence, 1.0f - std::exp(-0.25f / 0.12f), 1e-4f);
}

TEST(SyntheticVoice, ValuesAtChosenTimes) {
    std::array<float, kVoiceBandCount> bands{};
    // t = 0: level 0.675, no pulse, pitch 0.5; formants at x = 0.25 and 0.6.
    VoiceRecord r = syntheticVoice(0.0, bands);
    EXPECT_NEAR(r.level, 0.675f, 1e-5f);
    EXPECT_NEAR(r.pulse, 0.0f, 1e-6f);
    EXPECT_NEAR(r.pitch, 0.5f, 1e-6f);
    EXPECT_EQ(r.presence, 1.0f);
    ASSERT_EQ(r.bands.size(), size_t(kVoiceBandCount));
    EXPECT_EQ(r.bands.data(), bands.data());
    const double x8 = 8.0 / 31;  // next to the first formant
    EXPECT_NEAR(bands[8], std::exp(-60 * std::pow(x8 - 0.25, 2)) + 0.7 * std::exp(-40 * std::pow(x8 - 0.6, 2)), 1e-5);
    EXPECT_GT(bands[8], bands[0]);
    EXPECT_GT(bands[8], bands[14]);

    // t = π/9: sin(4.5 t) = 1 (full pulse), sin(9 t) = 0 (level 0.675).
    const double peak = M_PI / 9;
    r = syntheticVoice(peak, bands);
    EXPECT_NEAR(r.pulse, 1.0f, 1e-5f);
    EXPECT_NEAR(r.level, 0.675f, 1e-5f);
    EXPECT_NEAR(r.pitch, 0.5 + 0.2 * std::sin(0.7 * peak), 1e-5);

    // t = π/18: sin(9 t) = 1, the loudest level 0.9; sin(4.5 t)^8 = 0.0625.
    r = syntheticVoice(M_PI / 18, bands);
    EXPECT_NEAR(r.level, 0.9f, 1e-5f);
    EXPECT_NEAR(r.pulse, 0.0625f, 1e-4f);

    // t = 3π/9·… : a negative sine gives no pulse.
    r = syntheticVoice(1.2 * M_PI / 4.5, bands);
    EXPECT_EQ(r.pulse, 0.0f);
}

}  // namespace
