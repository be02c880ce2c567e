// The equaliser stage: bit-exact when flat, the response of every preset measured on tones played
// through the offline engine against the RBJ formulas, the pre-amp, the top band at low rates,
// the lock-free hand-over and a callback that allocates nothing.
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCount.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/Equalizer.h"
#include "player/Player.h"

namespace {

constexpr uint32_t kRate = 48000;

// The textbook peaking filter (Q 1.41, centre at most 0.45 × rate) evaluated on the unit circle.
double rbjMagnitude(double gainDb, double centre, double rate, double f) {
    // a is the square root of the linear gain (dB over 40). Example: 6 dB gives a = 1.41. The
    // centre is clamped to 0.45 × rate, as the equaliser does for its top band.
    const double a = std::pow(10.0, gainDb / 40.0), fc = std::min(centre, 0.45 * rate);
    const double w0 = 2 * M_PI * fc / rate, alpha = std::sin(w0) / (2 * 1.41);
    // z here stands for z⁻¹ on the unit circle at frequency f. The coefficients are left
    // unnormalised, since a0 cancels in the ratio. At 0 dB, a = 1, so numerator and denominator
    // are equal and the magnitude is 1.
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * f / rate);
    const std::complex<double> num = (1 + alpha * a) - 2 * std::cos(w0) * z + (1 - alpha * a) * z * z;
    const std::complex<double> den = (1 + alpha / a) - 2 * std::cos(w0) * z + (1 - alpha / a) * z * z;
    return std::abs(num / den);
}

// Sums the bands in dB. A band within 0.05 dB of zero counts as off, which is why the flat test's
// 0.04 and -0.05 leave the equaliser inactive.
double analyticDb(const EqGains& gains, double rate, double f) {
    double db = 0;
    for (int b = 0; b < kEqBands; ++b)
        if (std::fabs(gains[b]) > 0.05f) db += 20 * std::log10(rbjMagnitude(gains[b], kEqCentresHz[b], rate, f));
    return db;
}

// The pre-amp is minus the highest of the band gains and the summed response, which is sampled
// from 20 Hz in 6 % steps. Since peak starts at 0, the pre-amp never boosts. An all-cut set
// therefore gets 0 dB, a linear 1.0.
double analyticPreampDb(const EqGains& gains, double rate) {
    double peak = 0;
    for (float g : gains) peak = std::max(peak, double(g));
    for (double f = 20; f < 20000; f *= 1.06) peak = std::max(peak, analyticDb(gains, rate, f));
    return -peak;
}

// The same seed always gives the same noise in [-0.5, 0.5).
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

TEST(Equalizer, FlatButSwitchedOnLeavesEveryBitAndAPreampOfOne) {
    Equalizer eq;
    eq.setSampleRate(kRate);
    // Both non-zero gains are within the 0.05 dB threshold, so the set counts as flat.
    eq.setEq(EqGains{0, 0.04f, 0, 0, -0.05f, 0, 0, 0, 0, 0}, true);
    std::vector<float> in = noise(2 * 1024, 1), out = in;
    eq.process(out.data(), 1024, 2);
    EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
    EXPECT_FALSE(eq.appliedActive());
    EXPECT_EQ(eq.appliedPreamp(), 1.0f);
}

TEST(Equalizer, PresetsAndTheirPreamps) {
    // "Mehr Bass" boosts 6 dB at the bottom: the output is lowered by at least that.
    EXPECT_LE(designEqualizer(kEqPresets[1].gains, true, kRate).preamp, std::pow(10.0, -6.0 / 20.0) + 1e-9);
    EXPECT_STREQ(kEqPresets[1].german, "Mehr Bass");
    EXPECT_STREQ(kEqPresets[9].english, "Low volume");
    // The design's pre-amp must equal the analytic search within 1e-6 dB for every preset.
    for (const EqPreset& preset : kEqPresets)
        EXPECT_NEAR(20 * std::log10(designEqualizer(preset.gains, true, kRate).preamp),
                    analyticPreampDb(preset.gains, kRate), 1e-6)
            << preset.english;
    // Switched off, nothing is active and nothing is lowered.
    EXPECT_FALSE(designEqualizer(kEqPresets[5].gains, false, kRate).active);
    EXPECT_EQ(designEqualizer(kEqPresets[5].gains, false, kRate).preamp, 1.0);
}

TEST(Equalizer, TopBandAtLowRatesIsDesignedBelowNyquist) {
    // At 22050 Hz the clamp is 0.45 × 22050 = 9922.5 Hz. The band designed for 16 kHz must equal
    // one designed exactly there, and must differ from one at 9000 Hz.
    EXPECT_EQ(designPeakingBand(6, 16000, 22050), designPeakingBand(6, 9922.5, 22050));
    EXPECT_NE(designPeakingBand(6, 16000, 22050), designPeakingBand(6, 9000, 22050));
    EqGains gains{};
    gains[9] = 6;
    EXPECT_EQ(designEqualizer(gains, true, 22050).bands[9], designPeakingBand(6, 9922.5, 22050));
}

TEST(Equalizer, GainsAreClampedToTwelveDecibels) {
    EqGains wild{};
    wild.fill(40.0f);
    // A NaN gain is replaced by 0, and 40 dB is clamped to 12.
    wild[3] = NAN;
    EqGains expected{};
    expected.fill(12.0f);
    expected[3] = 0;
    EXPECT_EQ(clampEqGains(wild), expected);
    Equalizer eq;
    eq.setSampleRate(kRate);
    eq.setEq(wild, true);
    std::vector<float> block(2 * 64);
    eq.process(block.data(), 64, 2);
    // The applied values are read after process, which is where the set is taken over. setEq
    // clamps too, so the pre-amp is that of the clamped set.
    EXPECT_FLOAT_EQ(eq.appliedPreamp(), float(designEqualizer(expected, true, kRate).preamp));
}

// Switching off and on again must clear the filter memories: after that, the used equaliser must
// give the same output as a fresh one.
TEST(Equalizer, TurningOnAgainStartsFromClearedMemories) {
    const EqGains gains = kEqPresets[5].gains;
    Equalizer used;
    used.setSampleRate(kRate);
    used.setEq(gains, true);
    std::vector<float> loud = noise(2 * 512, 2);
    used.process(loud.data(), 512, 2);  // fills the memories
    used.setEq(gains, false);
    std::vector<float> more = noise(2 * 512, 3);
    used.process(more.data(), 512, 2);
    used.setEq(gains, true);

    Equalizer fresh;
    fresh.setSampleRate(kRate);
    fresh.setEq(gains, true);
    std::vector<float> a = noise(2 * 512, 4), b = a;
    used.process(a.data(), 512, 2);
    fresh.process(b.data(), 512, 2);
    EXPECT_EQ(a, b);
}

TEST(Equalizer, ANonFiniteSampleDoesNotSilenceWhatFollows) {
    Equalizer eq;
    eq.setSampleRate(kRate);
    eq.setEq(kEqPresets[6].gains, true);
    std::vector<float> block = noise(2 * 256, 5);
    // A NaN and an infinity in the first block must not stay in the filter memories.
    block[100] = NAN;
    block[101] = INFINITY;
    eq.process(block.data(), 256, 2);
    for (int k = 0; k < 3; ++k) {
        block = noise(2 * 256, 6 + k);
        eq.process(block.data(), 256, 2);
    }
    double energy = 0;
    for (float x : block) {
        ASSERT_TRUE(std::isfinite(x));
        energy += x * x;
    }
    EXPECT_GT(energy, 1.0);
}

TEST(Equalizer, ProcessAllocatesNothingAlsoWhenTheSettingsChange) {
    Equalizer eq;
    eq.setSampleRate(kRate);
    std::vector<float> block = noise(8 * 1024, 7);
    // The count covers setEq and setSampleRate as well as process, with eight channels and the
    // rate alternating, so none of the three may allocate.
    const long before = heapAllocations();
    for (int k = 0; k < 20; ++k) {
        eq.setEq(kEqPresets[size_t(k % 10)].gains, true);
        eq.process(block.data(), 1024, 8);
        eq.setSampleRate(k % 2 ? 44100 : 48000);
        eq.process(block.data(), 1024, 8);
    }
    EXPECT_EQ(heapAllocations() - before, 0);
}

// A writer flips between two sets while the audio thread filters: every pre-amp the audio thread
// applies belongs to one whole set, never to a mix of both.
TEST(Equalizer, AHalfWrittenSetIsNeverApplied) {
    EqGains boost{}, cut{};
    boost.fill(12.0f);
    cut.fill(-12.0f);
    // Every band of the cut set is negative, so its pre-amp is 1.0; the boost set has its own. A
    // mix of bands from both sets would give some third value.
    const float boostPreamp = float(designEqualizer(boost, true, kRate).preamp);
    Equalizer eq;
    eq.setSampleRate(kRate);
    eq.setEq(cut, true);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 0; k < 200000; ++k) eq.setEq(k % 2 ? boost : cut, true);
        done = true;
    });
    std::vector<float> block(2 * 32);
    int odd = 0;
    while (!done.load()) {
        eq.process(block.data(), 32, 2);
        const float p = eq.appliedPreamp();
        // Counts pre-amps that belong to neither whole set.
        if (p != 1.0f && p != boostPreamp) ++odd;
    }
    writer.join();
    EXPECT_EQ(odd, 0);
}

// Tones at steady frequencies through the player and its equaliser on the offline output: the
// level of each against what the formulas predict, for every preset.
TEST(Equalizer, EveryPresetMatchesTheAnalyticResponseOnPlayedTones) {
    TempDir dir;
    const std::vector<int> freqs = {32, 64, 124, 252, 500, 1000, 2000, 4000, 8000, 12000, 16000, 20000};
    std::vector<std::string> concat = {"sox"};
    for (int f : freqs) {
        const std::string tone = (dir.path() / ("t" + std::to_string(f) + ".wav")).string();
        media::mustRun({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", tone, "synth", "0.5", "sine",
                        std::to_string(f), "vol", "0.5"});
        concat.push_back(tone);
    }
    const fs::path tones = dir.path() / "tones.wav";
    concat.push_back(tones.string());
    // Twelve half-second tones joined into one file, one after the other.
    media::mustRun(concat);
    const std::vector<float> in = media::readSamples(tones, 24);
    // Each tone takes 24000 frames. It is measured from 9600 for 12000 frames, which skips the
    // filter's settling time after each change of tone.
    const size_t segment = kRate / 2, from = kRate / 5, window = kRate / 4;  // 0.2 s … 0.45 s of each tone

    for (const EqPreset& preset : kEqPresets) {
        // A new player for each preset, so no filter state carries over from the one before.
        Player player(openOfflineOutput({kRate, 2}));
        player.setMasterVolume(1.0f);
        player.equalizer().setEq(preset.gains, true);
        ASSERT_TRUE(player.play(tones, "tones", "", "", 0));
        std::vector<float> out(in.size());
        for (size_t done = 0; done < out.size() / 2;) {
            // Blocks of 960 frames (20 ms), the same steps the offline engine is driven in
            // elsewhere.
            const uint32_t n = uint32_t(std::min<size_t>(960, out.size() / 2 - done));
            player.engine().renderOffline(out.data() + done * 2, n);
            player.update();
            done += n;
        }
        const double preampDb = analyticPreampDb(preset.gains, kRate);
        for (size_t t = 0; t < freqs.size(); ++t) {
            double eIn = 0, eOut = 0;
            for (size_t k = t * segment + from; k < t * segment + from + window; ++k)
                for (int c = 0; c < 2; ++c) {
                    eIn += double(in[k * 2 + c]) * in[k * 2 + c];
                    eOut += double(out[k * 2 + c]) * out[k * 2 + c];
                }
            // Output-to-input energy ratio in dB over both channels of the window. The prediction
            // is the bands' response plus the pre-amp, within 0.1 dB.
            const double measured = 10 * std::log10(eOut / eIn);
            EXPECT_NEAR(measured, analyticDb(preset.gains, kRate, freqs[t]) + preampDb, 0.1)
                << preset.english << " at " << freqs[t] << " Hz";
        }
    }
}

}  // namespace
