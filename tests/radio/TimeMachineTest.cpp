// The time machine and song capture through the media controller on the offline output, against
// the loopback fixture station: seeks stop at the oldest byte and 2 s before live, forward near
// live turns into a jump to live, the store holds its limit after 100 MiB, and captures of the
// song being heard carry the right title, range and message.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "RadioTestSupport.h"
#include "StationAudio.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "player/MediaController.h"
#include "radio/RadioStream.h"
#include "settings/Settings.h"

namespace {

using radiotest::waitUntil;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 480;  // 10 ms

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

class TimeMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { radiotest::initializeHttp(); }
    static void TearDownTestSuite() { http::shutdown(); }

    std::string serve(const station::Audio& audio, const std::string& members) {
        const fs::path file = dir_.path() / "station.mp3";
        std::ofstream(file, std::ios::binary) << audio.mp3;
        server_ = std::make_unique<FixtureServer>(
            R"({"routes": {"/station": {"body_file": ")" + file.string() +
            R"(", "headers": {"Content-Type": "audio/mpeg", "icy-name": "Teststation"}, )" + members + "}}}");
        return server_->url("/station");
    }

    // Renders 10 ms and runs the frame update.
    void frame() {
        media_.player().engine().renderOffline(block_, kBlock);
        media_.update(settings_);
    }
    // Frames until the station plays (again) and its byte rate is known.
    void settle() {
        ASSERT_TRUE(waitUntil(
            [&] {
                frame();
                RadioStream* radio = media_.player().radio();
                return media_.player().state() == PlayerState::Playing && radio && radio->bytesPerSecond() > 0;
            },
            20))
            << media_.player().error();
    }
    void tune(const std::string& url) {
        media_.playRadio(url, url, "Jazz, Blues");
        settle();
    }
    RadioStream& radio() { return *media_.player().radio(); }

    TempDir dir_, data_;
    std::unique_ptr<FixtureServer> server_;
    Settings settings_;
    MediaController media_{data_.path(), openOfflineOutput({kRate, 2}), false};
    float block_[kBlock * 2] = {};
};

TEST_F(TimeMachine, SeeksStopAtTheOldestByteAndForwardNearLiveGoesLive) {
    const auto audio = station::makeAudio(dir_.path(), 128, {{440, "A - Eins"}, {880, "B - Zwei"}}, 5.0);
    const double bps = audio.bytesPerSecond();
    // Ten times real time, nothing played meanwhile: playback falls behind live.
    tune(serve(audio, R"("loop": true, "pace": )" + std::to_string(10 * bps) + R"(, "burst": )" +
                          std::to_string(uint64_t(2 * bps))));
    // Live counts from where playback started, which a loaded machine reaches late: wait for the
    // delay itself as well as for the bytes.
    ASSERT_TRUE(
        waitUntil([&] { return radio().receivedBytes() >= uint64_t(40 * bps) && media_.radioDelay() > 25.0; }, 20))
        << "playback falls far behind live";

    // Back by 15 s again and again: the play point ends on the oldest byte, not before it.
    for (int i = 0; i < 4; ++i) {
        media_.seekRadio(-15);
        EXPECT_NE(media_.player().state(), PlayerState::Playing) << "buffering after a seek";
        settle();
    }
    EXPECT_EQ(radio().store().oldest(), 0u);
    EXPECT_LE(radio().decodeBytePosition(), 1000u) << "on the first frame of the store";
    EXPECT_LT(media_.rewindableSeconds(), 1.0);

    // Forward in 15-s steps while more than 18 s behind, then to live.
    int steps = 0;
    for (; steps < 10 && media_.radioDelay() > 3.5; ++steps) {
        const double delay = media_.radioDelay();
        media_.radioStepForward(15, 18);
        settle();
        if (delay > 18) {
            EXPECT_NEAR(media_.radioDelay(), delay - 15, 2.5) << "step " << steps;
        }
    }
    EXPECT_GE(steps, 2);
    EXPECT_LT(media_.radioDelay(), 3.5) << "live";
    // Live is 2 s before the live end at most.
    const double behind = double(radio().receivedBytes() - radio().decodeBytePosition()) / bps;
    EXPECT_GE(behind, 1.9);
    EXPECT_GT(media_.rewindableSeconds(), 30.0);
    // Forward at live stays at live.
    media_.jumpToLive();
    settle();
    EXPECT_LT(media_.radioDelay(), 3.5);
}

TEST_F(TimeMachine, StoreHoldsItsLimitAfter100MiB) {
    const auto audio = station::makeAudio(dir_.path(), 128, {{440, "A - Eins"}, {880, "B - Zwei"}}, 3.0);
    const double bps = audio.bytesPerSecond();
    // Faster than real time, with a title at each song of every loop.
    tune(serve(audio, R"("loop": true, "icy_metaint": 8192, "icy_marks": )" + audio.marksJson()));
    const long before = residentKiB();
    // Rewinding reaches from the playback position to the oldest byte; the station sends faster
    // than real time, so how far playback lags the live end by the time it is measured depends on
    // the machine's speed (and the shown delay leaves out the lag at the jump to live). Rewindable
    // plus the bytes behind the live end is the whole store, whatever that lag.
    double mostRewindable = 0, mostReach = 0;
    for (uint64_t mib = 8; mib <= 100; mib += 8) {
        ASSERT_TRUE(waitUntil(
            [&] {
                frame();
                return radio().receivedBytes() >= (mib << 20);
            },
            120))
            << mib;
        media_.jumpToLive();
        settle();
        const double rewindable = media_.rewindableSeconds();
        mostRewindable = std::max(mostRewindable, rewindable);
        const double behindLive = double(radio().receivedBytes() - media_.player().radioPlaybackByte()) / bps;
        mostReach = std::max(mostReach, rewindable + behindLive);
    }
    const long grown = residentKiB() - before;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    (void)grown;  // the sanitizers' shadow memory grows with every byte the store touches
#else
    EXPECT_LE(grown, (48 + 2) * 1024) << "KiB";
#endif
    // One snapshot under the store's lock: the stream keeps arriving between two separate reads.
    const uint64_t stored = radio().store().span(0, UINT64_MAX).size();
    EXPECT_LE(stored, StreamStore::kLimitBytes);
    EXPECT_GT(stored, StreamStore::kLimitBytes - StreamStore::kBlockBytes);
    EXPECT_LE(mostRewindable, double(StreamStore::kLimitBytes) / bps + 1) << "rewinding never reaches further";
    EXPECT_GT(mostReach, double(StreamStore::kLimitBytes) / bps - 60);
    // The station keeps sending: the marks and the oldest byte are read until both belong together.
    std::vector<TitleMark> marks;
    uint64_t oldest = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        oldest = radio().store().oldest();
        marks = radio().store().titleMarks();
        if (radio().store().oldest() == oldest) break;
    }
    ASSERT_GE(marks.size(), 2u);
    EXPECT_LE(marks[0].position, oldest) << "the mark in force at the oldest byte stays";
    EXPECT_GT(marks[1].position, oldest) << "older marks went";
    EXPECT_LE(marks.size(), size_t(StreamStore::kLimitBytes / (3 * bps)) + 2);
}

TEST_F(TimeMachine, CapturesTheSongBeingHeard) {
    const auto audio = station::makeAudio(dir_.path(), 128,
                                          {{440, "Erste - Eins"}, {880, "Zweite - Zwei"}, {440, "Dritte - Drei"}}, 6.0);
    const double bps = audio.bytesPerSecond();
    tune(serve(audio, R"("loop": true, "icy_metaint": 4096, "icy_marks": )" + audio.marksJson() + R"(, "pace": )" +
                          std::to_string(bps) + R"(, "burst": )" + std::to_string(uint64_t(18 * bps))));
    ASSERT_TRUE(waitUntil([&] { return radio().receivedBytes() >= uint64_t(18.5 * bps); }, 20));
    const fs::path folder = dir_.path() / "Mitschnitte";
    for (int i = 0; i < 100; ++i) frame();  // 1 s into the first song
    EXPECT_EQ(media_.player().track().title, "Erste - Eins");

    // The song tuned into: its start counts as unknown, and it has finished arriving.
    const RadioCapture first = media_.captureSong();
    EXPECT_EQ(first.title, "Erste - Eins");
    EXPECT_FALSE(first.startKnown);
    EXPECT_FALSE(first.stillRunning);
    const auto marks = radio().store().titleMarks();
    EXPECT_EQ(first.bytes, radio().store().copy(marks[0].position, marks[1].position));
    RadioSaveResult saved = media_.saveRadioSong(folder);
    EXPECT_EQ(saved.message, "Gespeichert: Erste - Eins (Anfang fehlt – lief schon vor dem Einschalten)");

    // A finished song whose change was seen: the plain message.
    media_.seekRadio(6);
    settle();
    for (int i = 0; i < 50; ++i) frame();
    EXPECT_EQ(media_.player().track().title, "Zweite - Zwei");
    saved = media_.saveRadioSong(folder);
    EXPECT_EQ(saved.message, "Gespeichert: Zweite - Zwei");
    const std::string file = media::readFile(saved.path);
    const RadioCapture second = media_.captureSong();
    EXPECT_EQ(file.substr(file.size() - second.bytes.size()), second.bytes);
    EXPECT_NEAR(double(second.bytes.size()), 6 * bps, 4096 + 500) << "titles land on metadata blocks";
    std::string frames;
    ASSERT_EQ(media::run({"/usr/bin/python3", "-c",
                          "import sys, mutagen.id3\nt = mutagen.id3.ID3(sys.argv[1])\n"
                          "print(sorted(f'{k}={t[k]}' for k in t.keys()))",
                          saved.path.string()},
                         &frames),
              0);
    EXPECT_EQ(frames, "['TALB=Teststation', 'TCON=Jazz', 'TIT2=Zwei', 'TPE1=Zweite']\n");
    std::string probe;
    EXPECT_EQ(media::run(
                  {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", saved.path.string()},
                  &probe),
              0);
    EXPECT_NEAR(std::atof(probe.c_str()), 6.0, 0.3);

    // The song at live is still arriving: "so far"; a second save gets " (2)", on the worker. Live
    // less 2 s lies in the first song of the second loop then.
    ASSERT_TRUE(waitUntil([&] { return radio().receivedBytes() >= uint64_t(23.5 * bps); }, 20));
    media_.jumpToLive();
    settle();
    for (int i = 0; i < 20; ++i) frame();
    const RadioCapture running = media_.captureSong();
    EXPECT_TRUE(running.stillRunning);
    EXPECT_TRUE(running.startKnown);
    EXPECT_EQ(running.title, "Erste - Eins") << "the second loop's first song";
    // Its title was saved once already (the first capture): this one is " (2)", the next " (3)".
    saved = media_.saveRadioSong(folder);
    EXPECT_EQ(saved.path, folder / "Erste - Eins (2).mp3");
    EXPECT_EQ(saved.message, "Gespeichert: Erste - Eins (2) (bis jetzt – der Titel läuft noch)");
    EXPECT_EQ(media::readFile(folder / "Erste - Eins.mp3").size() > 0, true) << "the earlier capture stays";
    ASSERT_TRUE(media_.saveRadioSongInBackground(folder));
    media_.waitForRadioSaves();
    const auto background = media_.takeRadioSaveResult();
    ASSERT_TRUE(background.has_value());
    EXPECT_EQ(background->path, folder / "Erste - Eins (3).mp3");
    EXPECT_EQ(background->message, "Gespeichert: Erste - Eins (3) (bis jetzt – der Titel läuft noch)");
}

}  // namespace
