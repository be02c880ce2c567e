// The Auto-DJ through the media controller on the offline output: two click tracks at the same
// tempo cross on the beat; different tempi fall back to a plain cross-fade.
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "platform/Log.h"
#include "player/MediaController.h"
#include "settings/Settings.h"

namespace {

constexpr uint32_t kRate = 48000;

// Stereo clicks (20-ms noise bursts) on one channel only, after `silence` seconds. The noise is
// the same on every run, so is the tempo the analysis finds.
void makeClicks(const fs::path& file, double bpm, double silence, double seconds, bool left) {
    const double period = 60.0 / bpm;
    const int repeats = int((seconds - silence) / period);
    media::mustRun({"sox",
                    "-R",
                    "-n",
                    "-r",
                    "48000",
                    "-c",
                    "2",
                    "-b",
                    "16",
                    file.string(),
                    "synth",
                    "0.02",
                    "whitenoise",
                    "vol",
                    "0.7",
                    "pad",
                    "0",
                    std::to_string(period - 0.02),
                    "repeat",
                    std::to_string(repeats - 1),
                    "pad",
                    std::to_string(silence),
                    "0",
                    "remix",
                    left ? "1" : "0",
                    left ? "0" : "1"});
}

// Frames where a click starts on one channel: the first sound after at least 10 ms of silence.
std::vector<uint64_t> onsets(const std::vector<float>& out, int channel) {
    std::vector<uint64_t> found;
    uint64_t quiet = 0;
    for (uint64_t k = 0; k < out.size() / 2; ++k) {
        if (std::fabs(out[k * 2 + size_t(channel)]) > 1e-4f) {
            if (quiet >= kRate / 100) found.push_back(k);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

struct AutoDjFixture : ::testing::Test {
    TempDir dir;
    Settings settings;
    std::unique_ptr<MediaController> mc;
    std::vector<float> out;

    void SetUp() override {
        settings.volume = 1.0f;
        settings.normalize = 0;
        settings.transition = 2;
        settings.crossfade_seconds = 6;
        settings.lyrics_online = false;
        mc = std::make_unique<MediaController>(dir.path() / "data", openOfflineOutput({kRate, 2}));
    }

    // Plays both files; renders at a few times real time until the hand-over is planned (the
    // edges are analysed meanwhile), then as fast as it goes until `seconds` are out.
    void play(const fs::path& a, const fs::path& b, double seconds) {
        mc->addPaths({a, b});
        const uint64_t frames = uint64_t(seconds * kRate);
        out.assign(frames * 2, 0.0f);
        for (uint64_t done = 0; done < frames;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(960, frames - done));
            mc->player().engine().renderOffline(out.data() + done * 2, n);
            mc->update(settings);
            if (!mc->player().transitionScheduled()) std::this_thread::sleep_for(std::chrono::milliseconds(4));
            if (mc->player().transitionScheduled() && transitionAt == 0) transitionAt = mc->player().transitionAt();
            done += n;
        }
    }
    uint64_t transitionAt = 0;
};

TEST_F(AutoDjFixture, SameTempoCrossesOnTheBeat) {
    makeClicks(dir.path() / "a.wav", 128, 0.7, 40, true);
    makeClicks(dir.path() / "b.wav", 128, 1.9, 30, false);
    ASSERT_TRUE(openLogFile(dir.path() / "test.log"));
    play(dir.path() / "a.wav", dir.path() / "b.wav", 45);
    closeLogFile();
    EXPECT_NE(media::readFile(dir.path() / "test.log").find("[info] Auto-DJ: Übergang im Takt (128.0 BPM)"),
              std::string::npos);
    ASSERT_GT(transitionAt, 0u);
    const std::vector<uint64_t> outgoing = onsets(out, 0), incoming = onsets(out, 1);
    // The grid's phase is found in quarter-hop steps (2.9 ms at 48 kHz) on each track and its
    // period in 0.05 % steps, so the two grids may disagree by a few milliseconds, which nobody
    // hears; a beat missed would be off by tens of milliseconds.
    constexpr double kTolerance = 0.008;
    // The fade spans whole bars (6 s ≈ 3.2 bars → 3 bars = 5.625 s) and so ends on a beat, where the
    // outgoing track has faded out: the incoming clicks before that instant are compared.
    const uint64_t fadeEnd = transitionAt + uint64_t((5.625 - 0.01) * kRate);
    int checked = 0;
    for (uint64_t click : incoming) {
        if (click < transitionAt || click >= fadeEnd) continue;
        uint64_t nearest = ~uint64_t(0);
        for (uint64_t o : outgoing) nearest = std::min(nearest, o > click ? o - click : click - o);
        EXPECT_LE(double(nearest) / kRate, kTolerance) << "incoming click at " << double(click) / kRate << " s";
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

TEST_F(AutoDjFixture, DifferentTempiGetAPlainCrossfade) {
    makeClicks(dir.path() / "a.wav", 120, 0.7, 40, true);
    makeClicks(dir.path() / "b.wav", 128, 1.9, 30, false);
    ASSERT_TRUE(openLogFile(dir.path() / "test.log"));
    play(dir.path() / "a.wav", dir.path() / "b.wav", 42);
    closeLogFile();
    EXPECT_EQ(media::readFile(dir.path() / "test.log").find("Auto-DJ"), std::string::npos);
    // The plain fade ends with the outgoing track's last sound and enters the successor at its first.
    const std::vector<uint64_t> incoming = onsets(out, 1);
    ASSERT_FALSE(incoming.empty());
    const std::vector<uint64_t> outgoing = onsets(out, 0);
    ASSERT_FALSE(outgoing.empty());
    const double lastOut = double(outgoing.back()) / kRate;
    // Entered 20 ms before its first loud frame, which starts at most one analysis hop before the click.
    const double delay = double(incoming.front() - transitionAt) / kRate;
    EXPECT_GE(delay, 0.019);
    EXPECT_LE(delay, 0.02 + 557.0 / kRate + 0.002);
    EXPECT_LT(double(transitionAt) / kRate, lastOut);
    EXPECT_GT(double(transitionAt) / kRate, lastOut - 6.5);
}

}  // namespace
