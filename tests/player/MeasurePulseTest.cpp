// The background loudness measurement beside real-time playback on a private PulseAudio daemon
// (run under scripts/with-pulse): measuring twenty files while a file plays to the null sink
// leaves the playing voice without a single underrun.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/Library.h"
#include "media/MediaTools.h"
#include "player/MeasureLoudness.h"
#include "player/Player.h"

namespace {

using namespace std::chrono_literals;

// Twenty 20 s FLAC files, 200 to 1150 Hz at volumes 0.05 to 0.81. The 60 s song should still be
// playing when a measurement that must finish within 50 s is done.
TEST(MeasurePulse, MeasuringTwentyFilesCausesNoUnderrunOfThePlayingVoice) {
    TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    for (int i = 0; i < 20; ++i)
        media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", (music / ("t" + std::to_string(i) + ".flac")).string(),
                        "synth", "20", "sine", std::to_string(200 + 50 * i), "vol", std::to_string(0.05 + 0.04 * i)});
    const fs::path song = dir.path() / "song.wav";
    media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", song.string(), "synth", "60", "sine", "440", "vol", "0.3"});

    std::string error;
    std::unique_ptr<AudioOutput> output = openPulseOutput(error);
    ASSERT_TRUE(output) << error;
    Player player(std::move(output));
    player.setMasterVolume(0.5f);
    ASSERT_TRUE(player.play(song, "song", "", "", 0));
    // About half a second of updates gets the voice running before the underrun count is taken as
    // a baseline, so underruns at start-up are not counted.
    for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(10ms)) player.update();  // the voice is under way
    const uint64_t before = player.engine().underruns();

    Library library(dir.path() / "data",
                    LibraryOptions{[](const fs::path& p) { return isSupportedAudioFile(p); }, {}, {}});
    library.setLoudnessMeasurer(measureLoudnessGainDb);
    library.addFolder(music);
    library.waitForScan();
    ASSERT_TRUE(library.startMeasuring());
    EXPECT_EQ(library.measureRemaining(), 20);
    const auto deadline = std::chrono::steady_clock::now() + 50s;
    // The player keeps being updated while measuring runs, so playback is exercised under the load
    // of decoding.
    while (library.measuring() && std::chrono::steady_clock::now() < deadline) {
        player.update();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(library.measuring());
    int measured = 0;
    // The bool adds 1 for each track that got a result.
    for (const LibraryTrack& t : *library.snapshot()) measured += t.hasMeasuredGain;
    EXPECT_EQ(measured, 20);
    EXPECT_EQ(player.state(), PlayerState::Playing);
    EXPECT_EQ(player.engine().underruns() - before, 0u);
}

}  // namespace
