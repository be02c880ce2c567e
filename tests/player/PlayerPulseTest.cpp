// The player on a private PulseAudio daemon (run under scripts/with-pulse): a file whose tone
// changes from 1 kHz to 250 Hz plays to the null sink; the loopback capture hears it through the
// sink's monitor and its analysis follows the change, and the player's own ring carries the same.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "analysis/SpectrumAnalyzer.h"
#include "audio/Sources.h"
#include "media/MediaTools.h"
#include "player/MediaController.h"
#include "settings/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Probe {
    SpectrumAnalyzer analyzer;
    int highBand = -1, lowBand = -1;
    Clock::time_point last = Clock::now();

    explicit Probe(int rate) {
        AnalyzerConfig config;
        config.sampleRate = rate;
        analyzer.configure(config);
        analyzer.reset();
        const double binWidth = rate / double(kAnalysisSize);
        const auto table = analyzer.bandTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (1000.0 >= table[i].lowBin * binWidth && 1000.0 < table[i].highBin * binWidth) highBand = int(i);
            if (250.0 >= table[i].lowBin * binWidth && 250.0 < table[i].highBin * binWidth) lowBand = int(i);
        }
    }
    // 1 = the 1 kHz tone dominates, 2 = the 250 Hz tone, 0 = neither.
    int hears(const AudioSource& source) {
        const auto now = Clock::now();
        const AnalysisFrame& f = analyzer.analyze(source.mono, std::chrono::duration<float>(now - last).count());
        last = now;
        if (f.bands[highBand] > 0.5f && f.bands[lowBand] < 0.2f) return 1;
        if (f.bands[lowBand] > 0.5f && f.bands[highBand] < 0.2f) return 2;
        return 0;
    }
};

TEST(PlayerPulse, CaptureAndThePlayersRingFollowThePlayedFile) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
    TempDir dir;
    const fs::path high = dir.path() / "high.wav", low = dir.path() / "low.wav", file = dir.path() / "song.wav";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", high.string(), "synth", "2.5", "sine", "1000",
                    "vol", "0.5"});
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", low.string(), "synth", "2.5", "sine", "250", "vol", "0.5"});
    media::mustRun({"sox", high.string(), low.string(), file.string()});

    auto capture = startSystemSource();
    MediaController mc(dir.path() / "data");
    ASSERT_TRUE(mc.player().available());
    AudioSource& ring = mc.playerRing();
    EXPECT_EQ(ring.name(), "Pulsoria-Player");
    EXPECT_EQ(ring.sampleRate.load(), int(mc.player().engine().sampleRate()));
    for (auto end = Clock::now() + 5s; Clock::now() < end && capture->state.load() != kSourceRunning;)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(capture->state.load(), kSourceRunning);

    Settings settings;
    settings.volume = 1.0f;
    mc.update(settings);
    ASSERT_EQ(mc.addPaths({file}), 1u);
    Probe heardByCapture(capture->sampleRate.load()), heardByRing(ring.sampleRate.load());
    ASSERT_GE(heardByCapture.highBand, 0);
    ASSERT_GE(heardByCapture.lowBand, 0);
    bool captureHigh = false, captureLow = false, ringHigh = false, ringLow = false;
    for (auto end = Clock::now() + 8s; Clock::now() < end && !(captureLow && ringLow);) {
        std::this_thread::sleep_for(10ms);
        mc.update(settings);
        const int c = heardByCapture.hears(*capture), r = heardByRing.hears(ring);
        captureHigh |= c == 1;
        ringHigh |= r == 1;
        captureLow |= captureHigh && c == 2;  // the low tone after the high one
        ringLow |= ringHigh && r == 2;
    }
    EXPECT_TRUE(captureHigh);
    EXPECT_TRUE(captureLow);
    EXPECT_TRUE(ringHigh);
    EXPECT_TRUE(ringLow);
    EXPECT_GT(mc.player().position(), 2.5);
    EXPECT_TRUE(ring.stereo.load());
}

TEST(PlayerPulseWithoutServer, ReportsNoAudioOutputAndRunsOn) {
    TempDir dir;
    setenv("PULSE_SERVER", (dir.path() / "no-such-socket").c_str(), 1);
    MediaController mc(dir.path() / "data");
    EXPECT_FALSE(mc.player().available());
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "1", (dir.path() / "a.wav").string(), "synth", "0.1", "sine", "440"});
    EXPECT_EQ(mc.addPaths({dir.path() / "a.wav"}), 1u);
    EXPECT_EQ(mc.player().state(), PlayerState::Failed);
    EXPECT_EQ(mc.player().error(), "Keine Audioausgabe verfügbar");
    Settings settings;
    mc.update(settings);
    EXPECT_EQ(mc.queue().size(), 1u);
}

}  // namespace
