// A fixture station played in real time to the private PulseAudio sink (run under
// scripts/with-pulse): the loopback capture hears the songs through the sink's monitor, and each
// title is shown within 0.3 s of its song being heard.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RadioTestSupport.h"
#include "StationAudio.h"
#include "TempDir.h"
#include "audio/Sources.h"
#include "player/Player.h"
#include "radio/RadioStream.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(RadioPulse, TheCaptureHearsTheStationAndEachTitleChangesWithItsSong) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-pulse";
    radiotest::initializeHttp();
    TempDir dir;
    const auto audio = station::makeAudio(
        dir.path(), 128, {{440, "Eins - 440"}, {880, "Zwei - 880"}, {440, "Drei - 440"}, {880, "Vier - 880"}}, 1.5);
    const fs::path file = dir.path() / "station.mp3";
    std::ofstream(file, std::ios::binary) << audio.mp3;
    const double bps = audio.bytesPerSecond();
    FixtureServer server(R"({"routes": {"/station": {"body_file": ")" + file.string() +
                         R"(", "loop": true, "icy_metaint": 512, "icy_marks": )" + audio.marksJson() + R"(, "pace": )" +
                         std::to_string(bps) + R"(, "burst": )" + std::to_string(uint64_t(2 * bps)) +
                         R"(, "headers": {"Content-Type": "audio/mpeg"}}}})");

    auto capture = startSystemSource();
    std::string error;
    auto output = openPulseOutput(error);
    ASSERT_TRUE(output) << error;
    {
        Player player(std::move(output));
        player.setMasterVolume(1.0f);
        ASSERT_TRUE(radiotest::waitUntil([&] { return capture->state.load() == kSourceRunning; }, 5));
        const double captureRate = capture->sampleRate.load();
        player.playRadio(server.url("/station"), server.url("/station"));

        const std::vector<double> tones = {440, 880};
        station::Listening listening;
        std::vector<float> window(size_t(captureRate / 50));  // the newest 20 ms
        const auto start = Clock::now();
        auto until = start + 12s;  // after the sixth title, half a second more to hear its song
        while (Clock::now() < until) {
            if (listening.shown.size() == 6 && until - Clock::now() > 500ms) until = Clock::now() + 500ms;
            std::this_thread::sleep_for(5ms);
            player.update();
            ASSERT_NE(player.state(), PlayerState::Failed) << player.error();
            snapshot(capture->mono, window);
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            listening.note(now, station::dominantTone(window.data(), window.size(), 1, tones, captureRate), now,
                           player.track().title);
        }
        player.stop();
        ASSERT_GE(listening.heard.size(), 4u) << "the capture hears the songs change";
        ASSERT_GE(listening.shown.size(), 4u);
        const std::vector<double> offsets = listening.offsets();
        for (size_t i = 1; i < offsets.size(); ++i) {  // the first title is shown with the first sound
            EXPECT_LE(std::abs(offsets[i]), 0.3) << "title change " << i;
            if (std::getenv("PULSORIA_VERBOSE")) std::printf("title change %zu: %+.0f ms\n", i, offsets[i] * 1000);
        }
    }
    http::shutdown();
}

}  // namespace
