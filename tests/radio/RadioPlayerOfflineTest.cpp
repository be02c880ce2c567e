// A station played by the player on the offline output, fed by the loopback fixture: a pause keeps
// storing and resumes where it stopped, a stall shows Buffering without queueing silence ahead,
// and titles change with the songs they name.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "RadioTestSupport.h"
#include "StationAudio.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "platform/Log.h"
#include "player/Player.h"
#include "radio/RadioStream.h"

namespace {

using radiotest::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 480;  // 10 ms
const std::vector<double> kTones = {440, 880};

class RadioPlayerOffline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { radiotest::initializeHttp(); }
    static void TearDownTestSuite() { http::shutdown(); }

    // Serves the station's MP3 from a file with the given route members.
    std::string serve(const station::Audio& audio, const std::string& members) {
        const fs::path file = dir_.path() / ("station" + std::to_string(served_++) + ".mp3");
        std::ofstream(file, std::ios::binary) << audio.mp3;
        server_ =
            std::make_unique<FixtureServer>(R"({"routes": {"/station": {"body_file": ")" + file.string() +
                                            R"(", "headers": {"Content-Type": "audio/mpeg"}, )" + members + "}}}");
        return server_->url("/station");
    }

    // Tunes in and waits until the station plays.
    void tune(const std::string& url) {
        player_.playRadio(url, "Teststation");
        ASSERT_TRUE(waitUntil(
            [&] {
                player_.update();
                return player_.state() == PlayerState::Playing || player_.state() == PlayerState::Failed;
            },
            15));
        ASSERT_EQ(player_.state(), PlayerState::Playing) << player_.error();
    }

    // Renders one 10-ms block, then runs the player's frame update.
    const float* renderBlock() {
        player_.engine().renderOffline(block_, kBlock);
        player_.update();
        rendered_ += kBlock;
        return block_;
    }

    static bool silent(const float* block) {
        for (uint32_t i = 0; i < kBlock * 2; ++i)
            if (std::abs(block[i]) > 1e-3f) return false;
        return true;
    }

    // Stream frames heard per output frame.
    double ratio() { return double(player_.radio()->sampleRate()) / kRate; }

    TempDir dir_;
    std::unique_ptr<FixtureServer> server_;
    int served_ = 0;
    Player player_{openOfflineOutput({kRate, 2})};
    float block_[kBlock * 2] = {};
    uint64_t rendered_ = 0;
};

TEST_F(RadioPlayerOffline, APauseKeepsStoringAndPlaybackResumesWhereItStopped) {
    const auto audio = station::makeAudio(dir_.path(), 128, {{440, "A"}, {880, "B"}, {440, "C"}}, 1.5);
    const double bps = audio.bytesPerSecond();
    tune(serve(audio, R"("loop": true, "pace": )" + std::to_string(bps) + R"(, "burst": )" +
                          std::to_string(uint64_t(3 * bps))));
    for (int i = 0; i < 200; ++i) renderBlock();  // 2 s
    RadioStream& radio = *player_.radio();
    const uint64_t heardBefore = player_.radioHeardFrames(), receivedBefore = radio.receivedBytes();
    EXPECT_NEAR(double(heardBefore), 2.0 * audio.rate, 0.01 * audio.rate);

    player_.pause();
    const auto start = Clock::now();
    uint64_t handedAfterASecond = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {  // the output keeps running, silently
        EXPECT_TRUE(silent(renderBlock()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (handedAfterASecond == 0 && Clock::now() - start > std::chrono::seconds(1))
            handedAfterASecond = radio.framesHandedOut();
    }
    EXPECT_EQ(player_.state(), PlayerState::Paused);
    EXPECT_EQ(player_.radioHeardFrames(), heardBefore);
    // The voice reads no further ahead than its own ring holds, then nothing while paused.
    EXPECT_EQ(radio.framesHandedOut(), handedAfterASecond);
    EXPECT_LE(double(radio.framesHandedOut() - heardBefore), 32768 * ratio() + 1024);
    EXPECT_GE(double(radio.receivedBytes() - receivedBefore), 9.0 * bps) << "the network kept storing";
    EXPECT_GE(radio.bufferedSeconds(), 7.5) << "the decoder filled its ring and waits";

    player_.resume();
    int checked = 0;
    for (int i = 0; i < 100; ++i) {  // 1 s: the songs that follow the heard position, not live ones
        const float* block = renderBlock();
        const uint64_t heard = player_.radioHeardFrames();
        EXPECT_EQ(heard, heardBefore + uint64_t(std::llround((i + 1) * kBlock * ratio())));
        const int song = audio.songAt(heard - uint64_t(kBlock / 2 * ratio()), 0.05);
        if (song < 0) continue;
        EXPECT_EQ(station::dominantTone(block, kBlock, 2, kTones, kRate), song % 2) << "block " << i;
        ++checked;
    }
    EXPECT_GT(checked, 50);
    const double behindLive = double(radio.receivedBytes()) / bps - double(player_.radioHeardFrames()) / audio.rate;
    EXPECT_GT(behindLive, 9.0) << "playback continues behind live";
}

TEST_F(RadioPlayerOffline, AStallShowsBufferingAndQueuesNoSilenceAhead) {
    const auto audio = station::makeAudio(dir_.path(), 128, {{440, "Ton"}}, 12.0);
    const double bps = audio.bytesPerSecond();
    tune(serve(audio, R"("pace": )" + std::to_string(bps) + R"(, "burst": )" + std::to_string(uint64_t(2 * bps)) +
                          R"(, "stall": {"at": )" + std::to_string(uint64_t(2 * bps)) + R"(, "seconds": 3})"));
    RadioStream& radio = *player_.radio();
    // Real-time pace: a block whenever its time has come.
    const auto start = Clock::now();
    bool sounded = false, buffering = false, playingAgain = false;
    int64_t gapStart = -1, gapEnd = -1, arrival = -1;
    uint64_t receivedAtGap = 0;
    size_t silentBlocks = 0;
    while (rendered_ < 6 * kRate) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(rendered_ * 1000000 / kRate));
        const bool quiet = silent(renderBlock());
        const int64_t at = int64_t(rendered_ - kBlock);
        if (!quiet) sounded = true;
        if (!sounded) continue;
        if (quiet) ++silentBlocks;
        if (quiet && gapStart < 0) {
            gapStart = at;
            receivedAtGap = radio.receivedBytes();
        }
        if (gapStart >= 0 && gapEnd < 0) {
            if (player_.state() == PlayerState::Buffering) buffering = true;
            if (arrival < 0 && radio.receivedBytes() > receivedAtGap) arrival = at + kBlock;
            if (!quiet) gapEnd = at;
        }
        if (gapEnd >= 0 && buffering && player_.state() == PlayerState::Playing) playingAgain = true;
    }
    ASSERT_GE(gapStart, 0) << "the stall ran the player dry";
    ASSERT_GE(gapEnd, 0) << "playback came back";
    ASSERT_GE(arrival, 0);
    EXPECT_TRUE(buffering) << "the player showed Buffering during the stall";
    EXPECT_TRUE(playingAgain) << "and Playing once enough arrived";
    // The sound comes back as soon as the stream's bytes do: no silence was queued ahead of them.
    EXPECT_GE(gapEnd, arrival - int64_t(kBlock));
    EXPECT_LE(gapEnd - arrival, int64_t(0.1 * kRate))
        << "gap " << gapStart << ".." << gapEnd << ", arrival " << arrival;
    // One gap: the bytes after the stall come at exactly real time, so the fixture's jitter may
    // leave a few blocks empty, never a second stall's worth.
    const size_t gapBlocks = size_t((gapEnd - gapStart) / kBlock);
    EXPECT_GE(silentBlocks, gapBlocks);
    EXPECT_LE(silentBlocks - gapBlocks, size_t(0.1 * kRate / kBlock)) << "one gap only";
}

TEST_F(RadioPlayerOffline, AFailedStationIsLoggedShownAndStopped) {
    TempDir logDir;
    ASSERT_TRUE(openLogFile(logDir.path() / "pulsoria.log"));
    server_ = std::make_unique<FixtureServer>(R"({"routes": {}})");
    player_.playRadio(server_->url("/gone"), server_->url("/gone"));
    EXPECT_EQ(player_.state(), PlayerState::Buffering);
    EXPECT_EQ(player_.track().artist, "") << "an address is no station name";
    ASSERT_TRUE(waitUntil(
        [&] {
            player_.update();
            return player_.state() == PlayerState::Failed;
        },
        10));
    closeLogFile();
    EXPECT_EQ(player_.error(), "Server antwortet mit 404");
    EXPECT_EQ(player_.kind(), SourceKind::None);
    EXPECT_EQ(player_.radio(), nullptr);
    const std::string log = media::readFile(logDir.path() / "pulsoria.log");
    EXPECT_NE(log.find("[fehler] Radio: Server antwortet mit 404\n"), std::string::npos) << log;
}

// Plays a station whose songs alternate between 440 and 880 Hz with their titles at the song
// changes; `offsets` gives how far every title change shown lies from the change to its tone heard.
class RadioTitles : public RadioPlayerOffline, public ::testing::WithParamInterface<uint32_t> {
public:
    std::vector<double> offsets(const station::Audio& audio) {
        const double bps = audio.bytesPerSecond();
        tune(serve(audio, R"("loop": true, "icy_metaint": 512, "icy_marks": )" + audio.marksJson() + R"(, "pace": )" +
                              std::to_string(4 * bps) + R"(, "burst": )" + std::to_string(uint64_t(2 * bps))));
        station::Listening listening;
        while (rendered_ < 14 * kRate) {
            // Faster than real time, but never ahead of what has arrived.
            waitUntil([&] { return player_.radioBufferedSeconds() > 0.3; }, 5);
            const float* block = renderBlock();
            listening.note(double(rendered_ - kBlock) / kRate, station::dominantTone(block, kBlock, 2, kTones, kRate),
                           double(rendered_) / kRate, player_.track().title);
        }
        EXPECT_EQ(player_.state(), PlayerState::Playing);
        EXPECT_GE(listening.heard.size(), 8u);
        return listening.offsets();
    }
};
TEST_P(RadioTitles, EachTitleChangesWithinATenthOfASecondOfItsSong) {
    const auto audio =
        station::makeAudio(dir_.path(), GetParam(),
                           {{440, "Eins - 440"}, {880, "Zwei - 880"}, {440, "Drei - 440"}, {880, "Vier - 880"}}, 1.5);
    const std::vector<double> found = offsets(audio);
    EXPECT_GE(found.size(), 8u);
    for (size_t i = 0; i < found.size(); ++i) EXPECT_LE(std::abs(found[i]), 0.1) << "title change " << i;
    if (std::getenv("PULSORIA_VERBOSE"))
        for (double f : found) std::printf("title offset %.1f ms\n", f * 1000);
}

INSTANTIATE_TEST_SUITE_P(Bitrates, RadioTitles, ::testing::Values(128u, 320u));

}  // namespace
