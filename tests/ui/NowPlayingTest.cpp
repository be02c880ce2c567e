// The per-frame now-playing step with the real player on the offline output: a tagged file with
// its cover, lyrics beside it and the karaoke index; two quick changes; covers that come late;
// titles off; lyrics switched on mid-track; and station titles from the loopback fixture, with
// the lyrics service pointed at the same fixture.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "FixtureServer.h"
#include "TempDir.h"
#include "library/Tags.h"
#include "lyrics/LyricsLookup.h"
#include "media/MediaTools.h"
#include "net/Http.h"
#include "net/Json.h"
#include "player/AudioOutput.h"
#include "player/MediaController.h"
#include "render/ImageTexture.h"
#include "settings/Settings.h"
#include "ui/ImageTextures.h"
#include "ui/NowPlayingTracker.h"

namespace {

// One frame at 60 frames per second, the step most tests pass to the tracker.
constexpr float kFrame = 1.0f / 60;

// Textures kept as their size and first pixel.
class FakeTextures final : public ImageTextures {
public:
    // Only the size and the first pixel's colour are kept, enough to tell which cover a texture
    // holds.
    struct Picture {
        int width = 0, height = 0;
        uint8_t r = 0, g = 0, b = 0;
    };
    // Ids start at 1, so 0 can stand for "no texture" in the checks; rgba[0..2] is read, so the
    // image needs at least one pixel.
    unsigned create(const DecodedImage& image) override {
        live[next] = {image.width, image.height, image.rgba[0], image.rgba[1], image.rgba[2]};
        return next++;
    }
    // Id 0 is ignored; a destroyed picture leaves `live`, which the tests check with count.
    void destroy(unsigned id) override {
        if (id) live.erase(id);
    }
    std::map<unsigned, Picture> live;
    unsigned next = 1;
};

// Registered once for the whole test binary: loopback hosts go into no_proxy so requests to the
// fixture server skip any proxy, and http::initialize must report an empty error text.
class HttpOnce : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ASSERT_EQ(http::initialize(), "");
    }
    void TearDown() override { http::shutdown(); }
};
::testing::Environment* const kHttp = ::testing::AddGlobalTestEnvironment(new HttpOnce);

// An MP3 of `seconds` with tags and an embedded cover of `colour` (`size` as ffmpeg writes it).
fs::path makeTrack(const fs::path& dir, const std::string& name, const std::string& colour, double seconds = 3,
                   const std::string& size = "64x64") {
    const fs::path wav = dir / (name + ".wav"), mp3 = dir / (name + ".mp3"), jpg = dir / (name + ".jpg");
    // A sine tone of the given length as a temporary WAV.
    media::mustRun(
        {"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", std::to_string(seconds), "sine", "440"});
    // One solid-colour frame of the given size, saved as the JPEG cover.
    media::mustRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=" + colour + ":s=" + size, "-frames:v",
                    "1", jpg.string()});
    // The title tag is the file name, artist and album are fixed, and --ti embeds the JPEG as the
    // cover picture.
    media::mustRun({"lame", "--quiet", "-b", "128", "--tt", name, "--ta", "Band", "--tl", "Album", "--ti", jpg.string(),
                    wav.string(), mp3.string()});
    fs::remove(wav);
    return mp3;
}

// Each test gets its own temporary directory, a controller on the offline output (48000 Hz, two
// channels) and a tracker that creates textures through FakeTextures.
class NowPlayingStep : public ::testing::Test {
protected:
    void SetUp() override {
        // Online lyrics are off, so only .lrc files beside the tracks are found; StationTitles
        // turns them back on for its fixture server.
        settings.lyrics_online = false;
        mc = std::make_unique<MediaController>(dir.path() / "data", openOfflineOutput({48000, 2}), false);
    }
    void TearDown() override {
        // The tracker and the controller are released in this order, both while `textures` and
        // `dir` are still alive.
        tracker.reset();
        mc.reset();
    }

    // One frame: the controller, then the now-playing step. Counts new-cover events.
    void frame(float dt = kFrame) {
        // The controller steps first, so the tracker sees this frame's track and position.
        mc->update(settings);
        // update returns true when a cover starts a transition; newCovers counts those events.
        if (tracker->update(settings, mc.get(), dt, wishes)) ++newCovers;
    }
    // Frames of zero length until `done` holds (real time; the loaders run on threads).
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        // The deadline is in real time because covers and lyrics load on other threads.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A frame of zero length lets the tracker pick up finished loads without moving its
            // timers, so waiting does not change time-based behaviour.
            frame(0);
        }
        return true;
    }

    TempDir dir;
    Settings settings;
    FakeTextures textures;
    std::unique_ptr<MediaController> mc;
    // Uses the default cover loading; one test replaces it with a tracker whose cover fetch it can
    // hold back.
    std::unique_ptr<NowPlayingTracker> tracker = std::make_unique<NowPlayingTracker>(textures);
    // Maps a track path to the name of who wished for it; empty means no wish.
    WishLookup wishes;
    int newCovers = 0;
};

TEST_F(NowPlayingStep, ATaggedFileShowsItsCoverLyricsAndCardAndTeachesTheKaraokeIndex) {
    // A 96x64 cover, so the aspect of 1.5 checked below can only come from the picture.
    const fs::path track = makeTrack(dir.path(), "Erster", "red", 3, "96x64");
    // Same stem as the track, so the file counts as the lyrics beside it.
    std::ofstream(dir.path() / "Erster.lrc") << "[00:00.50]eins\n[00:01.50]zwei\n";
    // Party mode is on and the wish lookup names someone only for this track, so the card's wish
    // line can be checked.
    settings.remote_party = true;
    wishes = [&](const fs::path& path) { return path == track ? std::string("Anna") : std::string(); };
    // addPaths returns how many paths it took.
    ASSERT_EQ(mc->addPaths({track}), 1u);

    // A single frame is enough for the tags; the cover still loads on its thread.
    frame();
    const NowPlaying& now = tracker->now();
    EXPECT_EQ(now.title, "Erster");
    EXPECT_EQ(now.artist, "Band");
    EXPECT_EQ(now.album, "Album");
    EXPECT_EQ(now.path, track);
    EXPECT_FALSE(now.radio);
    EXPECT_GE(now.position, 0);
    EXPECT_NEAR(now.duration, 3, 0.1);
    // The cover key is "file:" plus the path, and the now key joins title and artist with a
    // newline.
    EXPECT_EQ(tracker->coverKey(), "file:" + track.string());
    EXPECT_EQ(tracker->nowKey(), "Erster\nBand");

    // Waits for the cover thread; a zero texture means no picture yet.
    ASSERT_TRUE(waitFor([&] { return tracker->currentCover().texture != 0; }));
    EXPECT_EQ(newCovers, 1);
    const FakeTextures::Picture& picture = textures.live.at(tracker->currentCover().texture);
    EXPECT_EQ(picture.width, 96);
    EXPECT_EQ(picture.height, 64);
    // The red cover gives a high red and a low blue channel.
    EXPECT_GT(picture.r, 200);
    EXPECT_LT(picture.b, 60);
    // 96 / 64 = 1.5.
    EXPECT_NEAR(tracker->coverAspect(), 1.5f, 1e-5f);
    // palette[1] is taken from the red cover, so red outweighs blue.
    const Color3 key = tracker->currentCover().palette[1];
    EXPECT_GT(key.r, key.b);

    // The card starts once the cover settled, with the cover and the wish line.
    frame();
    // One more frame starts the card, now that the cover is there.
    EXPECT_TRUE(tracker->card().showing());
    EXPECT_EQ(tracker->card().coverKind(), 1);
    EXPECT_EQ(tracker->card().wish(), "Anna");
    EXPECT_EQ(tracker->card().snapshot().title, "Erster");

    // The lyrics beside the file were found, and the karaoke index learns the track has them.
    ASSERT_TRUE(waitFor([&] { return mc->lyrics().state() == LyricsService::Found; }));
    EXPECT_TRUE(mc->lyrics().lyrics().synced);
    // The karaoke index learns of the lyrics on its own, so it is waited for like the loads.
    ASSERT_TRUE(waitFor([&] { return mc->karaoke().isKaraoke(track); }));

    // More frames start no further transition.
    for (int i = 0; i < 30; ++i) frame();
    // Still one event: later frames start no further transition for the same cover.
    EXPECT_EQ(newCovers, 1);
}

TEST_F(NowPlayingStep, TwoChangesWithinASecondLeaveFastWithTheirOwnCover) {
    const fs::path red = makeTrack(dir.path(), "Rot", "red");
    const fs::path blue = makeTrack(dir.path(), "Blau", "blue");
    ASSERT_EQ(mc->addPaths({red, blue}), 2u);
    // The first card showing means the red track's cover has settled.
    ASSERT_TRUE(waitFor([&] { return tracker->card().showing(); }));
    const unsigned redTexture = tracker->currentCover().texture;
    ASSERT_NE(redTexture, 0u);
    // A few more frames so the red card is on screen before the change.
    for (int i = 0; i < 20; ++i) frame();

    // next() switches to the blue track within the same second, which should make the red card
    // leave fast.
    mc->next();
    frame();
    ASSERT_EQ(tracker->now().title, "Blau");
    TitleCard& card = tracker->card();
    EXPECT_TRUE(card.fastExit());
    // Here the card is leaving fast, not waiting for a cover as 0 and not holding one as 1.
    EXPECT_EQ(card.coverKind(), 2);
    EXPECT_EQ(tracker->previousCover().texture, redTexture);  // the leaving card still has its picture
    EXPECT_TRUE(textures.live.count(redTexture));

    // The card leaves (drawn each frame); then the red picture goes and the blue card follows.
    const CardFrame layoutFrame{1,
                                1280,
                                720,
                                0,
                                15,
                                1,
                                true,
                                1,
                                "gewünscht von %s",
                                [](std::string_view t, float s) { return 0.5f * s * float(t.size()); },
                                {}};
    // -1 marks "not left yet"; the first frame with the card hidden records its time.
    float leftAfter = -1;
    // At most five seconds of frames, against the six-second stay of the default title_seconds.
    for (float t = 0; t < 5; t += kFrame) {
        frame();
        bool release = false;
        // layout runs each frame as the renderer would; it sets `release` once the leaving card no
        // longer draws its picture, and only then is the previous cover freed.
        card.layout(layoutFrame, settings.title_seconds, release);
        if (release) tracker->releasePreviousCover();
        if (!card.showing() && leftAfter < 0) leftAfter = t;
        // Stops as soon as the next card shows after the old one left.
        if (card.showing() && leftAfter >= 0) break;
    }
    EXPECT_GT(leftAfter, 0);
    EXPECT_LT(leftAfter, 1.5f);  // at once and fast, not after the 6-s stay
    // releasePreviousCover destroyed the red picture through FakeTextures.
    EXPECT_FALSE(textures.live.count(redTexture));
    ASSERT_TRUE(card.showing());
    EXPECT_EQ(card.snapshot().title, "Blau");
    ASSERT_TRUE(waitFor([&] { return tracker->currentCover().texture != 0; }));
    // The new current cover is the blue one.
    EXPECT_GT(textures.live.at(tracker->currentCover().texture).b, 200);
    // Two events in all, one for each track's cover.
    EXPECT_EQ(newCovers, 2);
}

TEST_F(NowPlayingStep, ACoverAfterTheWaitIsShownButOnlyAnEarlyOneStartsATransition) {
    std::atomic<bool> hold{true};
    // The fetcher spins while `hold` is set and the fetch is not cancelled, then reads the real
    // cover, so the test decides when each cover arrives.
    tracker = std::make_unique<NowPlayingTracker>(textures, [&](const fs::path& path) -> CoverFetcher {
        return [&, path](const std::atomic<bool>& cancel) {
            while (hold && !cancel) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return readCover(path);
        };
    });
    // Both tracks get real covers; only their delivery is held back.
    const fs::path first = makeTrack(dir.path(), "Spaet", "red");
    const fs::path second = makeTrack(dir.path(), "Frueh", "blue");
    ASSERT_EQ(mc->addPaths({first, second}), 2u);
    // 0.6 s without the cover: the card starts without one.
    for (int i = 0; i < 30; ++i) frame(0.02f);
    EXPECT_FALSE(tracker->card().showing());
    for (int i = 0; i < 8; ++i) frame(0.02f);
    EXPECT_TRUE(tracker->card().showing());
    // 0 marks a card started without a cover.
    EXPECT_EQ(tracker->card().coverKind(), 0);
    // At 11 s the cover arrives: it is shown, but starts no transition.
    for (int i = 0; i < 104; ++i) frame(0.1f);
    EXPECT_GT(tracker->secondsSinceChange(), 11);
    hold = false;
    ASSERT_TRUE(waitFor([&] { return tracker->currentCover().texture != 0; }));
    // The late cover becomes the current picture but counts as no new-cover event.
    EXPECT_EQ(newCovers, 0);

    // The next title's cover comes after 2 s: a transition.
    hold = true;
    mc->next();
    for (int i = 0; i < 20; ++i) frame(0.1f);
    hold = false;
    ASSERT_TRUE(waitFor([&] { return tracker->currentCover().texture != 0; }));
    // After 2 s the cover still starts a transition, so the limit lies between 2 and 11 seconds.
    EXPECT_EQ(newCovers, 1);
    // The transition shows the blue track's own cover.
    EXPECT_GT(textures.live.at(tracker->currentCover().texture).b, 200);
}

TEST_F(NowPlayingStep, TitlesOffShowNoCardWhileCoversAndLyricsWork) {
    // title_seconds of 0 is the value the clamp pass gives when titles are switched off.
    settings.title_seconds = 0;
    const fs::path track = makeTrack(dir.path(), "Ohne", "red");
    std::ofstream(dir.path() / "Ohne.lrc") << "[00:00.50]eins\n";
    ASSERT_EQ(mc->addPaths({track}), 1u);
    ASSERT_TRUE(waitFor([&] { return tracker->currentCover().texture != 0; }));
    ASSERT_TRUE(waitFor([&] { return mc->lyrics().state() == LyricsService::Found; }));
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_FALSE(tracker->card().showing());
    // Not even queued, while the cover and the lyrics below still load.
    EXPECT_FALSE(tracker->card().pending());
    // A cover still starts its transition with titles off.
    EXPECT_EQ(newCovers, 1);
}

TEST_F(NowPlayingStep, LyricsSwitchedOnMidTrackWaitForTheNextTitle) {
    // Lyrics off while the first track starts.
    settings.lyrics_mode = 0;
    const fs::path a = makeTrack(dir.path(), "Eins", "red");
    const fs::path b = makeTrack(dir.path(), "Zwei", "blue");
    std::ofstream(dir.path() / "Eins.lrc") << "[00:00.50]eins\n";
    std::ofstream(dir.path() / "Zwei.lrc") << "[00:00.50]zwei\n";
    ASSERT_EQ(mc->addPaths({a, b}), 2u);
    for (int i = 0; i < 10; ++i) frame();
    // Switched on during the first track; the tracker must not look up lyrics for it.
    settings.lyrics_mode = 1;
    for (int i = 0; i < 30; ++i) frame();
    // Still idle after 30 frames, so the switch waits for the next title.
    EXPECT_EQ(mc->lyrics().state(), LyricsService::Idle);
    mc->next();
    ASSERT_TRUE(waitFor([&] { return mc->lyrics().state() == LyricsService::Found; }));
    // The lyrics found belong to the second track.
    EXPECT_EQ(mc->lyrics().lyrics().lines.at(0).text, "zwei");
}

// ---- stations ------------------------------------------------------------------------

std::string jsonText(const std::string& text) {
    // The text as a quoted JSON string with escapes, so any title can be spliced into the server
    // configuration.
    std::string out;
    net::appendJsonString(out, text);
    return out;
}

class StationTitles : public NowPlayingStep {
protected:
    // A looped MP3 station whose ICY blocks carry `title`, and the lyrics service on the same server.
    std::string serve(const std::string& title) {
        const fs::path wav = dir.path() / "station.wav", mp3 = dir.path() / "station.mp3";
        // A two-second tone, encoded below as the looped station stream.
        media::mustRun({"sox", "-n", "-r", "44100", "-c", "2", wav.string(), "synth", "2", "sine", "440"});
        media::mustRun({"lame", "--quiet", "-t", "-b", "128", wav.string(), mp3.string()});
        // /station sends the MP3 in a loop with ICY metadata every 2048 bytes that carries the
        // title; /api/get answers any lyrics query with one synced line.
        server = std::make_unique<FixtureServer>(
            R"({"routes": {"/station": {"body_file": ")" + mp3.string() +
            R"(", "headers": {"Content-Type": "audio/mpeg"}, "loop": true, "icy_metaint": 2048, "icy_titles": [)" +
            jsonText(title) + R"(], "pace": 16000, "burst": 64000},
              "/api/get": {"body_json": {"syncedLyrics": "[00:01.00]radio"}}}})");
        ::setenv(kLyricsApiVariable, server->url("").c_str(), 1);
        // Online lyrics on, pointed at the fixture through the variable set above.
        settings.lyrics_online = true;
        return server->url("/station");
    }
    // Plays the station on the offline output until its title shows.
    void tuneUntilTitled(const std::string& url) {
        // The station name becomes the album of the now-playing record.
        mc->playRadio(url, "Teststation");
        // 480 stereo frames, 960 samples.
        std::vector<float> block(480 * 2);
        ASSERT_TRUE(waitFor(
            [&] {
                // The offline output plays nothing by itself, so the test renders blocks to pull
                // the stream and its titles through.
                mc->player().engine().renderOffline(block.data(), 480);
                return !tracker->now().title.empty();
            },
            20));
    }
    // Counts fixture requests to /api/get; `query` receives the query of the last one.
    size_t lyricsRequests(std::string* query = nullptr) {
        size_t n = 0;
        for (const std::string& line : server->requestLog()) {
            const auto entry = net::parseJson(line);
            // Log lines that are not JSON, or that name another path, are skipped.
            if (!entry || net::getString(*entry, "path") != "/api/get") continue;
            if (query) *query = net::getString(*entry, "query");
            ++n;
        }
        return n;
    }
    void TearDown() override {
        // The base fixture releases tracker and controller first; only then is the lyrics variable
        // removed.
        NowPlayingStep::TearDown();
        ::unsetenv(kLyricsApiVariable);
    }
    std::unique_ptr<FixtureServer> server;
};

TEST_F(StationTitles, ArtistAndTitleAreSplitAndTheLyricsServiceIsAsked) {
    // The text is split at the first " - " only, so the rest stays in the title.
    tuneUntilTitled(serve("Die Band - Das Lied - Live"));
    const NowPlaying& now = tracker->now();
    EXPECT_TRUE(now.radio);
    EXPECT_EQ(now.artist, "Die Band");
    EXPECT_EQ(now.title, "Das Lied - Live");
    EXPECT_EQ(now.album, "Teststation");
    // A station has no file path, no duration and no cover key.
    EXPECT_TRUE(now.path.empty());
    EXPECT_EQ(now.duration, 0);
    EXPECT_TRUE(tracker->coverKey().empty());
    // The radio clock counts from the change of title.
    for (int i = 0; i < 30; ++i) frame();
    // Thirty frames of kFrame since the title changed, within two frames.
    EXPECT_NEAR(tracker->now().position, 30 * kFrame, 2 * kFrame);
    ASSERT_TRUE(waitFor([&] { return mc->lyrics().state() == LyricsService::Found; }));
    std::string query;
    EXPECT_EQ(lyricsRequests(&query), 1u);
    // The artist is sent percent-encoded in the lyrics query.
    EXPECT_NE(query.find("Die%20Band"), std::string::npos) << query;
}

// A title without " - " gives no artist, so neither a cover nor lyrics are looked up.
TEST_F(StationTitles, ATitleWithoutASeparatorIsAllTitleWithoutCoverOrLyrics) {
    tuneUntilTitled(serve("Nachrichten am Mittag"));
    const NowPlaying& now = tracker->now();
    EXPECT_EQ(now.title, "Nachrichten am Mittag");
    EXPECT_TRUE(now.artist.empty());
    EXPECT_TRUE(tracker->coverKey().empty());
    EXPECT_FALSE(tracker->coverPending());
    // Real pauses give any lookup thread time to start, so its absence is meaningful.
    for (int i = 0; i < 60; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(mc->lyrics().state(), LyricsService::Idle);
    // The fixture log confirms no request reached the lyrics route.
    EXPECT_EQ(lyricsRequests(), 0u);
    // The card shows the whole text as its title.
    EXPECT_TRUE(tracker->card().showing());
    // The whole station text is the card's title.
    EXPECT_EQ(tracker->card().snapshot().title, "Nachrichten am Mittag");
}

}  // namespace
