// The loudness meter against libebur128 (integrated loudness, the reference implementation) on
// files made by sox and decoded by our decoders, fed to both in the same blocks.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <ebur128.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/DecodeFile.h"
#include "player/LoudnessMeter.h"

namespace {

// Integrated loudness in LUFS: ours from LoudnessMeter, reference from libebur128.
struct Measured {
    double ours = 0, reference = 0;
};

// Both meters are created inside the format callback, so they get the decoded file's own rate and
// channel count, and both receive the same blocks in the same order. If the callback never runs,
// both results are 0 and the decode check fails.
Measured measureBoth(const fs::path& file) {
    std::unique_ptr<LoudnessMeter> meter;
    ebur128_state* ref = nullptr;
    uint32_t rate = 0, channels = 0;
    const bool ok = decodeFile(
        file, rate, channels,
        [&](uint32_t r, uint32_t c) {
            meter = std::make_unique<LoudnessMeter>(r, c);
            ref = ebur128_init(c, r, EBUR128_MODE_I);
            // Dual mono weights the single channel as two, 3.01 dB louder, which matches how our
            // meter counts mono.
            if (c == 1) ebur128_set_channel(ref, 0, EBUR128_DUAL_MONO);
        },
        [&](const float* frames, uint64_t n) {
            meter->add(frames, n);
            ebur128_add_frames_float(ref, frames, size_t(n));
            return true;
        });
    EXPECT_TRUE(ok) << file;
    Measured m;
    // Without a format callback neither meter exists; returning here avoids reading through a null
    // meter.
    if (!ref) return m;
    m.ours = meter->integratedLufs();
    ebur128_loudness_global(ref, &m.reference);
    ebur128_destroy(&ref);
    return m;
}

struct Case {
    const char* name;
    // sox options such as {"-r", "48000", "-c", "2"} are placed before the output path, since sox
    // applies them to the file that follows.
    std::vector<std::string> format;  // rate, channels
    std::vector<std::string> effects;
};

TEST(LoudnessMeter, AgreesWithTheReferenceWithinATenthOfALoudnessUnit) {
    TempDir dir;
    const std::vector<Case> cases = {
        {"sine-23dbfs", {"-r", "48000", "-c", "2"}, {"synth", "10", "sine", "1000", "vol", "-23dB"}},
        {"pink", {"-r", "44100", "-c", "2"}, {"synth", "12", "pinknoise", "vol", "0.3"}},
        {"mono", {"-r", "44100", "-c", "1"}, {"synth", "10", "sine", "440", "vol", "0.4"}},
        {"rate22050", {"-r", "22050", "-c", "2"}, {"synth", "8", "pinknoise", "vol", "0.5"}},
        {"rate96000", {"-r", "96000", "-c", "2"}, {"synth", "8", "pinknoise", "vol", "0.2"}},
        {"rate48000", {"-r", "48000", "-c", "2"}, {"synth", "8", "brownnoise", "vol", "0.2"}},
        {"surround51", {"-r", "48000", "-c", "6"}, {"synth", "8", "pinknoise", "vol", "0.3"}},
        // Loud, then very quiet, then silent: both gates decide.
        {"gated", {"-r", "44100", "-c", "2"}, {"synth", "6", "pinknoise", "vol", "0.5", "pad", "0", "15"}},
    };
    for (const Case& c : cases) {
        const fs::path file = dir.path() / (std::string(c.name) + ".wav");
        std::vector<std::string> argv = {"sox", "-n"};
        argv.insert(argv.end(), c.format.begin(), c.format.end());
        // 24-bit output, so the quiet cases are not reduced to 16-bit quantisation.
        argv.insert(argv.end(), {"-b", "24", file.string()});
        argv.insert(argv.end(), c.effects.begin(), c.effects.end());
        media::mustRun(argv);
        const Measured m = measureBoth(file);
        EXPECT_NEAR(m.ours, m.reference, 0.1) << c.name;
        // Rules out a pass where both meters agree only because both read the −70 floor.
        EXPECT_GT(m.ours, -60) << c.name;
    }
    // The calibration tone of the standard: a stereo 1 kHz sine at −23 dBFS reads −23 LUFS.
    EXPECT_NEAR(measureBoth(dir.path() / "sine-23dbfs.wav").ours, -23.0, 0.1);
}

// sox concatenates its inputs: 5 s of noise at 0.5, then 20 s at 0.01. 20·log10(0.01/0.5) ≈ −34
// dB, far below the relative gate, so the integrated value stays at the loud part's.
TEST(LoudnessMeter, AQuietPartBelowTheRelativeGateDoesNotCount) {
    TempDir dir;
    const fs::path loud = dir.path() / "loud.wav", quiet = dir.path() / "quiet.wav", both = dir.path() / "both.wav";
    media::mustRun(
        {"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", loud.string(), "synth", "5", "pinknoise", "vol", "0.5"});
    media::mustRun(
        {"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", quiet.string(), "synth", "20", "pinknoise", "vol", "0.01"});
    media::mustRun({"sox", loud.string(), quiet.string(), both.string()});
    const Measured alone = measureBoth(loud), mixed = measureBoth(both);
    EXPECT_NEAR(mixed.ours, mixed.reference, 0.1);
    EXPECT_NEAR(mixed.ours, alone.ours, 0.2);  // the quiet 20 s are 34 dB down: gated out
}

TEST(LoudnessMeter, SilenceReadsTheFloorAndGetsTheLargestGain) {
    LoudnessMeter meter(44100, 2);
    std::vector<float> silence(2 * 44100 * 3, 0.0f);
    meter.add(silence.data(), 44100 * 3);
    // Digital silence reads exactly the −70 floor, and that floor maps to the largest gain of 20
    // dB.
    EXPECT_EQ(meter.integratedLufs(), -70.0);
    EXPECT_EQ(loudnessGainDb(meter.integratedLufs()), 20.0f);
    EXPECT_EQ(LoudnessMeter(48000, 2).integratedLufs(), -70.0);  // nothing at all
    // One value inside the range and one clamped at the −30 dB lower limit.
    EXPECT_EQ(loudnessGainDb(-5.0), -13.0f);
    EXPECT_EQ(loudnessGainDb(+20.0), -30.0f);
}

// The tone is 4 s of stereo at 48 kHz. Frame 1000 is zero in `spoiled` and NaN/∞ in `broken`; the
// two results must be exactly equal.
TEST(LoudnessMeter, ANonFiniteSampleCountsAsSilence) {
    std::vector<float> tone(2 * 48000 * 4);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = float(0.3 * std::sin(0.05 * double(i)));
    std::vector<float> spoiled = tone;
    spoiled[2 * 1000] = spoiled[2 * 1000 + 1] = 0.0f;
    std::vector<float> broken = spoiled;
    broken[2 * 1000] = NAN;
    broken[2 * 1000 + 1] = INFINITY;
    LoudnessMeter clean(48000, 2), bad(48000, 2);
    clean.add(spoiled.data(), spoiled.size() / 2);
    bad.add(broken.data(), broken.size() / 2);
    EXPECT_TRUE(std::isfinite(bad.integratedLufs()));
    EXPECT_EQ(bad.integratedLufs(), clean.integratedLufs());
}

TEST(LoudnessMeter, BlocksDoNotDependOnHowTheSamplesArrive) {
    std::vector<float> noise(2 * 44100 * 3);
    uint32_t seed = 1;
    // A linear congruential generator. Taking its output as int32 and dividing by 4.3e9 gives
    // values in about ±0.5 (2³¹/4.3e9 ≈ 0.499).
    for (float& x : noise) x = float(int32_t(seed = seed * 1664525u + 1013904223u)) / 4.3e9f;
    LoudnessMeter whole(44100, 2), pieces(44100, 2);
    whole.add(noise.data(), noise.size() / 2);
    // Piece sizes run 1, 4, 13, 40, 121, … (n·3 mod 5000 + 1), and std::min trims the last piece.
    // Cuts fall at uneven places, so the meter has to carry partial blocks across calls.
    for (size_t at = 0, n = 1; at < noise.size() / 2; at += n, n = n * 3 % 5000 + 1)
        pieces.add(noise.data() + at * 2, std::min(n, noise.size() / 2 - at));
    EXPECT_DOUBLE_EQ(whole.integratedLufs(), pieces.integratedLufs());
}

}  // namespace
