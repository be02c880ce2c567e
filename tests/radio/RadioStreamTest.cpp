// RadioStream against the loopback fixture station: reconnects, ICY status lines, playlists by
// address and by content type, the failure texts, Latin-1 titles and a quick end at a silent
// server.
#include <algorithm>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "RadioTestSupport.h"
#include "StationAudio.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "platform/Log.h"
#include "radio/Mp3Frames.h"
#include "radio/RadioStream.h"

namespace {

using radiotest::waitUntil;
using Clock = std::chrono::steady_clock;

class RadioStreamNet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        radiotest::initializeHttp();
        dir_ = new TempDir;
        // Two songs of 2 s each, 440 Hz titled A and 880 Hz titled B, encoded CBR at 128 kbps, so
        // bytesPerSecond() is 128 × 125 = 16000.
        audio_ = new station::Audio(station::makeAudio(dir_->path(), 128, {{440, "A"}, {880, "B"}}, 2.0));
        mp3File_ = (dir_->path() / "station.mp3").string();
        // The routes stream this file through "body_file", so it must exist before any test starts
        // a FixtureServer.
        std::ofstream(mp3File_, std::ios::binary) << audio_->mp3;
    }
    // Deletes in reverse order of creation: the audio goes before the TempDir it was made in, and
    // HTTP is shut down last.
    static void TearDownTestSuite() {
        delete audio_;
        delete dir_;
        http::shutdown();
    }

    // A route that streams the station's MP3 in a loop, plus `extra` members (JSON).
    static std::string stationRoute(const std::string& extra = {}) {
        // Builds the route JSON by hand: `extra` must be complete members such as "audio_limit":
        // 16000, appended after a comma inside the same object. "loop" makes the server repeat the
        // file instead of ending after one pass.
        return R"({"body_file": ")" + mp3File_ + R"(", "loop": true, "headers": {"Content-Type": "audio/mpeg"})" +
               (extra.empty() ? "" : ", " + extra) + "}";
    }
    static bool failed(const RadioStream& r) { return r.state() == RadioState::Failed; }

    static TempDir* dir_;
    static station::Audio* audio_;
    static std::string mp3File_;
};

TempDir* RadioStreamNet::dir_ = nullptr;
station::Audio* RadioStreamNet::audio_ = nullptr;
std::string RadioStreamNet::mp3File_;

TEST_F(RadioStreamNet, AStationThatDropsIsAskedAgainFiveTimesTwoSecondsAfterEachEnd) {
    TempDir logDir;
    ASSERT_TRUE(openLogFile(logDir.path() / "pulsoria.log"));
    const uint64_t oneSecond = uint64_t(audio_->bytesPerSecond());
    // Each connection ends after one second of audio (16000 bytes), so the radio sees a clean end
    // on every connection.
    FixtureServer server(R"({"routes": {"/drop": )" + stationRoute(R"("audio_limit": )" + std::to_string(oneSecond)) +
                         "}}");
    {
        // Scoped so the radio is destroyed before the log is closed and read back.
        RadioStream radio(server.url("/drop"));
        ASSERT_TRUE(waitUntil([&] { return failed(radio); }, 30));
        EXPECT_EQ(radio.errorText(), "Der Stream wurde beendet");
        // The first connection plus five retries, each carrying exactly one second: 6 × 16000 =
        // 96000 bytes.
        EXPECT_EQ(radio.receivedBytes(), 6 * oneSecond);
    }
    closeLogFile();
    const auto connections = radiotest::closedConnections(server, "/drop");
    // Six closed connections, one per request.
    ASSERT_EQ(connections.size(), 6u);
    for (size_t k = 1; k < connections.size(); ++k)
        EXPECT_GE(connections[k].time - connections[k - 1].closed, 2.0) << "connection " << k;
    EXPECT_EQ(radiotest::requests(server, "/drop").size(), 6u);
    const std::string log = media::readFile(logDir.path() / "pulsoria.log");
    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_NE(log.find("Radio: Verbindung verloren (Ende), Versuch " + std::to_string(attempt)), std::string::npos);
    // No sixth attempt is logged: the radio gives up after five retries.
    EXPECT_EQ(log.find("Versuch 6"), std::string::npos);
}

TEST_F(RadioStreamNet, AStationThatClosesBeforeAnyAudioIsNotAskedAgain) {
    FixtureServer server(R"({"routes": {"/empty": {"body": "", "headers": {"Content-Type": "audio/mpeg"}}}})");
    RadioStream radio(server.url("/empty"));
    // An empty body ends the stream before any audio, with the same text as a dropped station.
    ASSERT_TRUE(waitUntil([&] { return failed(radio); }, 10));
    EXPECT_EQ(radio.errorText(), "Der Stream wurde beendet");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // longer than a reconnect pause
    // Still only the first request: no retry follows a stream that delivered no audio.
    EXPECT_EQ(radiotest::requests(server, "/empty").size(), 1u);
}

TEST_F(RadioStreamNet, PlaysAStationThatAnswersWithAnIcyStatusLine) {
    // The station answers with "ICY 200 OK" instead of an HTTP status line and interleaves
    // metadata every 8192 audio bytes.
    FixtureServer server(R"({"routes": {"/icy": )" + stationRoute(R"("status_line": "ICY 200 OK", "icy_metaint": 8192,
                                         "headers": {"icy-name": "Fixture FM", "Content-Type": "audio/mpeg"})") +
                         "}}");
    RadioStream radio(server.url("/icy"));
    // Waits for either outcome so that a failure reports its error text rather than a time-out.
    ASSERT_TRUE(waitUntil([&] { return radio.state() == RadioState::Playing || failed(radio); }, 10));
    ASSERT_EQ(radio.state(), RadioState::Playing) << radio.errorText();
    EXPECT_EQ(radio.stationName(), "Fixture FM");
    EXPECT_EQ(radio.sampleRate(), 44100u);
    // Playback began with at least 1.5 s of audio already buffered.
    EXPECT_GE(radio.bufferedSeconds(), 1.5);
    // The fixture logs each request as JSON; its "headers" are pairs whose first item is the name
    // and second the value.
    const auto value = net::parseJson(server.requestLog().front());
    ASSERT_TRUE(value);
    bool asked = false;
    for (const auto& header : net::find(*value, "headers")->items())
        asked |= header.items()[0].text() == "Icy-MetaData" && header.items()[1].text() == "1";
    EXPECT_TRUE(asked) << "the request asks for ICY metadata";
}

TEST_F(RadioStreamNet, FollowsPlaylistsAndNamesWhatWentWrong) {
    FixtureServer server(R"({"routes": {"/stream": )" + stationRoute() + "}}");
    const std::string stream = server.url("/stream");
    const std::string html(100000, 'x');  // more than the decoder looks through for a frame
    // Added after construction because the playlists hold addresses that need the server's port.
    // The chain runs one → two → three → four → stream.
    radiotest::addRoutes(server, R"({"routes": {
      "/one.m3u": {"body": "#EXTM3U\n#EXTINF:-1,Eins\n)" +
                                     server.url("/two.m3u") + R"(\n"},
      "/two.m3u": {"body": ")" + server.url("/three.m3u") +
                                     R"(\n"},
      "/three.m3u": {"body": ")" + server.url("/four.m3u") +
                                     R"(\n"},
      "/four.m3u": {"body": ")" + stream +
                                     R"(\n"},
      "/radio.pls": {"body": "[playlist]\nFile1=)" +
                                     stream + R"(\nTitle1=Eins\n"},
      "/listen": {"body": "#EXTM3U\n)" +
                                     stream + R"(\n", "headers": {"Content-Type": "audio/x-mpegurl"}},
      "/relative.m3u": {"body": "#EXTM3U\nstream.mp3\n"},
      "/hls": {"body": "#EXTM3U\n#EXT-X-TARGETDURATION:6\n)" +
                                     stream + R"(\n",
               "headers": {"Content-Type": "application/vnd.apple.mpegurl"}},
      "/aacp": {"body_size": 100000, "headers": {"Content-Type": "audio/aacp"}},
      "/gone.m3u": {"close": true},
      "/odd": {"body_size": 1000, "headers": {"Content-Type": "audio/ogg; name={}%s%n"}},
      "/html": {"body": ")" + html + R"(", "headers": {"Content-Type": "text/html"}}
    }})");
    struct Case {
        std::string path, error;
    };
    // An empty error means the address must reach Playing on the stream's own address; otherwise
    // the exact text is expected. /relative.m3u lists only a relative entry, /hls is an HLS
    // playlist, /missing has no route and gets 404, and /gone.m3u closes without a reply, which
    // curl reports as error 52.
    const Case cases[] = {
        {"/two.m3u", ""},  // three playlists deep: still followed
        {"/radio.pls", ""},
        {"/listen", ""},  // no playlist address, but a playlist content type
        {"/one.m3u", "Playlist enthält keinen abspielbaren Stream"},  // the fourth playlist is one too many
        {"/relative.m3u", "Playlist enthält keinen abspielbaren Stream"},
        {"/hls", "Playlist enthält keinen abspielbaren Stream"},
        {"/aacp", "Dieses Stream-Format (audio/aacp) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
        {"/odd",  // what the station sends stays text
         "Dieses Stream-Format (audio/ogg; name={}%s%n) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
        {"/missing", "Server antwortet mit 404"},
        {"/gone.m3u", "Verbindung fehlgeschlagen (curl-Fehler 52)"},  // the download's own error text
        {"/html", "Kein MP3-Stream erkannt"},
    };
    // Each case gets its own RadioStream, destroyed at the end of the iteration before the next
    // case starts.
    for (const auto& c : cases) {
        RadioStream radio(server.url(c.path));
        ASSERT_TRUE(waitUntil([&] { return failed(radio) || radio.state() == RadioState::Playing; }, 10)) << c.path;
        if (c.error.empty()) {
            EXPECT_EQ(radio.state(), RadioState::Playing) << c.path << ": " << radio.errorText();
            // streamUrl() is the address finally played after any playlists were followed.
            EXPECT_EQ(radio.streamUrl(), stream) << c.path;
        } else {
            EXPECT_EQ(radio.errorText(), c.error) << c.path;
        }
    }
    // The content type made "/listen" a playlist: asked once as the stream, once as the list.
    EXPECT_EQ(radiotest::requests(server, "/listen").size(), 2u);
}

TEST_F(RadioStreamNet, ALatin1TitleArrivesAsUtf8) {
    // Metadata every 4096 bytes, with one title mark at byte 0 whose Latin-1 bytes are given
    // base64-encoded in the config.
    FixtureServer server(R"({"routes": {"/latin": )" +
                         stationRoute(R"("icy_metaint": 4096, "icy_marks": [{"at": 0, "title_base64": ")" +
                                      std::string("Q2Fm6SBkZWwgTWFyIC0g4CBsYSBtb2Rl") + R"("}])") +
                         "}}");
    RadioStream radio(server.url("/latin"));
    // The mark reaches the store as soon as its metadata block is parsed, before its audio is
    // played.
    ASSERT_TRUE(waitUntil([&] { return !radio.store().titleMarks().empty() || failed(radio); }, 10));
    ASSERT_FALSE(radio.store().titleMarks().empty()) << radio.errorText();
    const std::string expected = "Café del Mar - à la mode";
    EXPECT_EQ(radio.store().titleMarks().front().title, expected);
    // Shown once its audio is heard.
    ASSERT_TRUE(waitUntil([&] { return radio.advanceTitle(~0ull); }, 10));
    EXPECT_EQ(radio.currentTitle(), expected);
}

TEST_F(RadioStreamNet, ASeekRestartsTheDecoderAtAStoredByteWithTheTitleInForceThere) {
    const double bps = audio_->bytesPerSecond();
    // One title per song change at titleByte(), metadata every 1024 bytes. The server first sends
    // a 5-second burst (80000 bytes at 128 kbps), then paces at four times real time, so the store
    // runs well ahead of playback.
    FixtureServer server(R"({"routes": {"/songs": )" +
                         stationRoute(R"("icy_metaint": 1024, "icy_marks": )" + audio_->marksJson() + R"(, "pace": )" +
                                      std::to_string(4 * bps) + R"(, "burst": )" + std::to_string(uint64_t(5 * bps))) +
                         "}}");
    RadioStream radio(server.url("/songs"));
    ASSERT_TRUE(waitUntil([&] { return radio.bytesPerSecond() > 0 || failed(radio); }, 10)) << radio.errorText();
    // Within 0.5 %, which is 80 bytes/s of 16000.
    EXPECT_NEAR(radio.bytesPerSecond(), bps, 0.005 * bps) << "measured from the frames' byte positions";
    ASSERT_TRUE(waitUntil([&] { return radio.state() == RadioState::Playing; }, 10));
    TitleMark song;
    // Marks repeat with every loop; the last stored mark titled B is the one kept.
    for (const TitleMark& mark : radio.store().titleMarks())
        if (mark.title == "B") song = mark;
    ASSERT_EQ(song.title, "B");
    // A seek stays two seconds behind live: wait until the store reaches that far past the target.
    ASSERT_TRUE(waitUntil(
        [&] { return double(radio.store().liveEnd()) >= double(song.position + 2000) + 2.5 * radio.bytesPerSecond(); },
        20));

    // Into the second song: the ring starts over with its audio and its title.
    radio.requestSeek(song.position + 2000);
    // requestSeek() switches the state to Buffering before it returns.
    EXPECT_EQ(radio.state(), RadioState::Buffering);
    ASSERT_TRUE(waitUntil([&] { return radio.state() == RadioState::Playing; }, 10));
    // Lists every MPEG frame start among the bytes received so far; the decoder must have
    // restarted exactly on one of them.
    const auto frames = mp3::frameOffsets(radio.store().copy(0, radio.receivedBytes()));
    EXPECT_TRUE(std::count(frames.begin(), frames.end(), radio.decodeBytePosition()))
        << "restarted on the frame after the requested byte";
    EXPECT_GE(radio.decodeBytePosition(), song.position + 2000);
    // 418 bytes is the longest 128 kbps frame at 44.1 kHz (144 × 128000 / 44100 = 417.96, plus one
    // padding byte), so the restart lies within one frame after the target.
    EXPECT_LT(radio.decodeBytePosition(), song.position + 2000 + 418);
    // 8192 stereo frames, so 16384 interleaved floats.
    std::vector<float> pcm(8192 * 2);
    ASSERT_EQ(radio.readFrames(pcm.data(), 8192), 8192u);
    // The first frame lacks the bits an earlier frame held; the rest is the second song's tone.
    EXPECT_EQ(station::dominantTone(pcm.data() + 2048 * 2, 6144, 2, {440, 880}, audio_->rate), 1);
    // Using all frames handed out so far, the title in force at the restart position becomes
    // current.
    EXPECT_TRUE(radio.advanceTitle(radio.framesHandedOut()));
    EXPECT_EQ(radio.currentTitle(), "B");

    // Positions are clamped to the stored bytes and to two seconds before live.
    const uint64_t liveBefore = radio.receivedBytes();
    // ~0ull lies past everything stored, so the seek is clamped to two seconds before live.
    radio.requestSeek(~0ull);
    const uint64_t restartedAt = radio.decodeBytePosition();
    // Waits until the reported position moves off the value read right after the request.
    ASSERT_TRUE(waitUntil([&] { return radio.decodeBytePosition() != restartedAt; }, 10));
    // Live keeps growing during the wait. The lower bound therefore uses live from before the
    // seek, minus one byte for rounding, and the upper bound uses live now plus one frame.
    EXPECT_GE(double(radio.decodeBytePosition()), double(liveBefore) - 2 * radio.bytesPerSecond() - 1);
    EXPECT_LE(double(radio.decodeBytePosition()), double(radio.receivedBytes()) - 2 * radio.bytesPerSecond() + 418);
    // Byte 0 is still in the store, so this seek lands at the very start.
    radio.requestSeek(0);
    ASSERT_TRUE(waitUntil([&] { return radio.decodeBytePosition() == 0; }, 10));
    ASSERT_TRUE(waitUntil([&] { return radio.state() == RadioState::Playing; }, 10));
}

TEST_F(RadioStreamNet, EndsQuicklyAtASilentServer) {
    // "/silent" accepts the connection but never answers. "/quiet" stalls for 30 s before its
    // first body byte.
    FixtureServer server(R"({"routes": {"/silent": {"silent": true},
                                         "/quiet": {"body_size": 100000, "stall": {"at": 0, "seconds": 30}}}})");
    for (const char* path : {"/silent", "/quiet"}) {
        // Held in a unique_ptr so that its destruction can be timed through reset().
        auto radio = std::make_unique<RadioStream>(server.url(path));
        // Waits until the fixture logs the request, so the radio is already blocked in the
        // transfer.
        ASSERT_TRUE(waitUntil([&] { return !radiotest::requests(server, path).empty(); }, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // waiting for the head or the body
        // Still Connecting, because neither route has delivered any audio.
        EXPECT_EQ(radio->state(), RadioState::Connecting);
        const auto start = Clock::now();
        radio.reset();
        // Destroying a radio stuck in a transfer must return within a second instead of waiting
        // out the stall.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << path;
    }
}

}  // namespace
