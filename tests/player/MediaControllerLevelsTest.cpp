// The media controller's level settings on the offline output: the track gain from the tags
// applied at once when the loudness settings change, the equaliser following the settings, and
// the background measurement started and stopped by its switches.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/MediaController.h"
#include "settings/Settings.h"

namespace {

// The offline output rate, equal to the rate of the test files.
constexpr uint32_t kRate = 48000;

struct LevelsFixture : ::testing::Test {
    TempDir dir;
    Settings settings;
    std::unique_ptr<MediaController> mc;

    // At volume 1 the peak is the file's level times the applied gain. Measuring starts switched
    // off, so no background measurement runs unless a test turns it on.
    void SetUp() override {
        settings.volume = 1.0f;
        settings.lyrics_online = false;
        settings.measure_loudness = false;
        // The offline output is driven only by renderOffline, so the test controls exactly how
        // much audio is produced.
        mc = std::make_unique<MediaController>(dir.path() / "data", openOfflineOutput({kRate, 2}));
    }
    // Peak level of the output after a settling time of 0.2 s, over the next `seconds`.
    double peak(double seconds) {
        render(0.2);
        return render(seconds);
    }
    // Renders in chunks of up to 960 frames, 20 ms at 48 kHz, and calls update after each, so
    // settings changes reach the player between chunks. Returns the largest absolute sample of
    // interleaved stereo.
    double render(double seconds) {
        std::vector<float> out(size_t(seconds * kRate) * 2);
        for (size_t done = 0; done < out.size() / 2;) {
            const uint32_t n = uint32_t(std::min<size_t>(960, out.size() / 2 - done));
            mc->player().engine().renderOffline(out.data() + done * 2, n);
            mc->update(settings);
            done += n;
        }
        double p = 0;
        for (float x : out) p = std::max(p, double(std::fabs(x)));
        return p;
    }
};

TEST_F(LevelsFixture, TheTagGainPlaysAndFollowsTheLoudnessSettingsAtOnce) {
    const fs::path song = dir.path() / "song.flac";
    media::mustRun({"sox", "-n", "-r", "48000", "-c", "2", song.string(), "synth", "10", "sine", "500", "vol", "0.5"});
    media::mustRun({"metaflac", "--set-tag=REPLAYGAIN_TRACK_GAIN=-6.02 dB", song.string()});
    mc->update(settings);
    mc->addPaths({song});
    // −6.02 dB halves the amplitude: 0.5 → 0.25.
    EXPECT_NEAR(peak(0.5), 0.25, 0.01);  // −6 dB
    settings.normalize_preamp_db = 3;
    // The pre-amp adds 3 dB to the tag gain: 0.5 · 10^(−3.02/20) ≈ 0.354.
    EXPECT_NEAR(peak(0.5), 0.5 * std::pow(10, (-6.02 + 3) / 20), 0.01);
    settings.normalize = 0;
    // With loudness matching off, the tag gain no longer applies and the file's own 0.5 returns.
    EXPECT_NEAR(peak(0.5), 0.5, 0.01);
}

TEST_F(LevelsFixture, TheEqualiserFollowsItsSettings) {
    const fs::path song = dir.path() / "song.wav";
    media::mustRun({"sox", "-n", "-r", "48000", "-c", "2", song.string(), "synth", "10", "sine", "500", "vol", "0.5"});
    // No tag gain is applied here, so any change in level comes only from the equaliser.
    settings.normalize = 0;
    mc->addPaths({song});
    // A short render with the equaliser off shows that nothing is applied before the switch.
    peak(0.1);
    EXPECT_FALSE(mc->player().equalizer().appliedActive());
    settings.eq_enabled = true;
    settings.eq_gains = kEqPresets[1].gains;  // "Mehr Bass": 500 Hz is untouched, the pre-amp lowers it
    const double lowered = peak(0.5);
    EXPECT_TRUE(mc->player().equalizer().appliedActive());
    EXPECT_NEAR(lowered, 0.5 * mc->player().equalizer().appliedPreamp(), 0.02);
    EXPECT_LT(lowered, 0.27);
    settings.eq_enabled = false;
    EXPECT_NEAR(peak(0.5), 0.5, 0.01);
}

// Three mono 3 s files. Measurement needs both measure_loudness and a non-zero normalize setting.
TEST_F(LevelsFixture, MeasurementRunsOnlyWhileBothSwitchesAreOn) {
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    for (int i = 0; i < 3; ++i)
        media::mustRun({"sox", "-n", "-r", "44100", "-c", "1", (music / ("m" + std::to_string(i) + ".wav")).string(),
                        "synth", "3", "sine", "440", "vol", "0.2"});
    mc->addMusicFolder(music);
    mc->library().waitForScan();
    mc->update(settings);
    EXPECT_FALSE(mc->library().measuring());  // switched off
    settings.measure_loudness = true;
    settings.normalize = 0;
    mc->update(settings);
    EXPECT_FALSE(mc->library().measuring());  // loudness matching off
    settings.normalize = 1;
    mc->update(settings);
    // Waits up to about 5 s for all three measurements to finish.
    for (int i = 0; i < 500 && mc->library().measuring(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int measured = 0;
    for (const LibraryTrack& t : *mc->library().snapshot()) measured += t.hasMeasuredGain;
    EXPECT_EQ(measured, 3);
    settings.measure_loudness = false;
    // Turning measure_loudness off stops the measurement within this update call.
    mc->update(settings);
    EXPECT_FALSE(mc->library().measuring());
}

}  // namespace
