// The karaoke checker against the loopback lyrics service: "karaoke.txt" (header, fields, order,
// foreign files, saves), the online switch, the pauses after errors and between online lookups
// on the checker's clock, shutdown during a lookup, and a real library of real files.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LyricsFixture.h"
#include "library/Library.h"
#include "lyrics/KaraokeChecker.h"
#include "media/MediaTools.h"

using namespace lyricstest;

namespace {

// Start of the test clock. Index entries store whole seconds of the checker's clock, so the
// expected times are kStart or kStart plus whole advances.
constexpr double kStart = 1700000000.0;

// A clock under the test's control. Waits of finite length are recorded; with autoAdvance they
// move the clock on and return at once, else they last until advance() reaches their end.
class TestClock final : public WaitClock {
public:
    // With autoAdvance, every finite wait completes at once by moving the clock forward; without
    // it, the test drives time with advance().
    explicit TestClock(bool autoAdvance) : autoAdvance_(autoAdvance) {}

    double now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double seconds,
                 const std::function<bool()>& wake) const override {
        // A wake condition that already holds ends the wait without recording it.
        if (wake()) return;
        if (!std::isfinite(seconds)) {
            // An endless wait is the checker idling until woken; it is neither recorded nor timed.
            cv.wait(lock, wake);
            return;
        }
        double deadline;
        {
            std::lock_guard guard(mutex_);
            waits_.push_back(seconds);
            if (autoAdvance_) {
                now_ += seconds;
                return;
            }
            // pending_ lets the test see that a wait of a given length has begun, so it can
            // advance the clock by exactly that amount.
            pending_ = seconds;
            deadline = now_ + seconds;
        }
        while (!wake() && now() < deadline) cv.wait_for(lock, std::chrono::milliseconds(2));
        std::lock_guard guard(mutex_);
        pending_ = 0;
    }

    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        now_ += seconds;
    }
    double pending() const {  // length of the wait in progress, 0 when none
        std::lock_guard lock(mutex_);
        return pending_;
    }
    std::vector<double> waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    const bool autoAdvance_;
    mutable std::mutex mutex_;
    // mutable because now() and waitFor() are const overrides yet must move and read the clock
    // under mutex_.
    mutable double now_ = kStart;
    mutable double pending_ = 0;
    mutable std::vector<double> waits_;
};

struct Track {
    std::string file, artist, title;
    // 200 seconds appears in the lookup queries as duration=200.
    double duration = 200;
};

class KaraokeCheckerTest : public ::testing::Test {
protected:
    fs::path music(const std::string& file) const { return dir_.path() / "music" / file; }
    fs::path index() const { return dir_.path() / "data" / "karaoke.txt"; }
    fs::path cache() const { return dir_.path() / "data" / "lyrics"; }

    // Tracks are sorted with trackPathLess, so the checker sees one fixed order whatever order a
    // test lists them in.
    TrackSnapshot snapshot(const std::vector<Track>& tracks) const {
        TrackList list;
        for (const Track& t : tracks) {
            LibraryTrack track;
            track.path = music(t.file);
            track.artist = t.artist;
            track.title = t.title;
            track.duration = t.duration;
            list.push_back(std::move(track));
        }
        std::sort(list.begin(), list.end(), trackPathLess);
        return std::make_shared<const TrackList>(std::move(list));
    }
    // The entries of the index file, without the header; empty when the file is missing.
    std::vector<std::string> indexLines() const {
        std::vector<std::string> lines;
        std::ifstream in(index());
        std::string line;
        // The first line is the header and is skipped.
        std::getline(in, line);
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    std::string entry(const char* flags, double when, const std::string& file) const {
        // Builds "flags<TAB>whole seconds<TAB>full path". Example: entry("N\t0", kStart, "b.mp3")
        // gives "N\t0\t1700000000\t" followed by the path of music/b.mp3.
        return std::string(flags) + "\t" + std::to_string(static_cast<long long>(when)) + "\t" + music(file).string();
    }
    // Idle means the worker is not running and has checked exactly the expected number of tracks.
    static bool idle(const KaraokeChecker& checker, int32_t checked) {
        const KaraokeStats s = checker.stats();
        return !s.running && s.checkedTracks == checked;
    }

    TempDir dir_;
};

// Offline, a.mp3 is marked synced from the a.lrc beside it, and the others are unsynced, with no
// requests made and one version step per track. Going online asks about c and then b, because the
// list is worked from its end and d has no artist. c is found through /api/get; b falls through to
// an empty search. Tracks looked up online carry 1 in the second field.
TEST_F(KaraokeCheckerTest, OfflineRecordsNAndZeroAndTheSwitchToOnlineLooksTracksUp) {
    FixtureServer server(R"({"routes": {
      "/api/get?artist_name=A&track_name=Unknown&duration=200": {"body_json": {"syncedLyrics": "[00:01.00]found online"}},
      "/api/get": {"status": 404},
      "/api/search": {"body_json": []}
    }})");
    useService(server);
    writeFile(music("a.mp3"), "ID3");
    writeFile(music("a.lrc"), "[00:01.00]synced beside\n");
    const TrackSnapshot tracks = snapshot(
        {{"c.mp3", "A", "Unknown"}, {"a.mp3", "A", "Synced"}, {"d.mp3", "", "No artist"}, {"b.mp3", "B", "Plain"}});
    TestClock clock(true);
    KaraokeChecker checker(index(), cache(), clock);

    checker.update(tracks, true, false);
    ASSERT_TRUE(waitUntil([&] { return idle(checker, 4) && indexLines().size() == 4; }));
    EXPECT_EQ(media::readFile(index()).substr(0, 20), "#Pulsoria-Karaoke 1\n");
    EXPECT_EQ(indexLines(), (std::vector<std::string>{entry("S\t0", kStart, "a.mp3"), entry("N\t0", kStart, "b.mp3"),
                                                      entry("N\t0", kStart, "c.mp3"), entry("N\t0", kStart, "d.mp3")}));
    EXPECT_TRUE(requests(server).empty());
    EXPECT_TRUE(checker.isKaraoke(music("a.mp3")));
    EXPECT_FALSE(checker.isKaraoke(music("b.mp3")));
    KaraokeStats stats = checker.stats();
    EXPECT_EQ((std::vector<int>{stats.libraryTracks, stats.checkedTracks, stats.syncedTracks}),
              (std::vector<int>{4, 4, 1}));
    const uint64_t version = checker.version();
    EXPECT_EQ(version, 4u);

    // Online on: the unsynced tracks are asked, except the one without an artist.
    checker.update(tracks, true, true);
    ASSERT_TRUE(waitUntil([&] { return checker.version() == version + 3 && idle(checker, 4); }));
    ASSERT_TRUE(waitUntil([&] { return indexLines().size() == 4 && indexLines()[2].starts_with("S"); }));
    const auto lines = indexLines();
    EXPECT_TRUE(lines[0].starts_with("S\t0\t"));
    EXPECT_TRUE(lines[1].starts_with("N\t1\t"));
    EXPECT_TRUE(lines[2].starts_with("S\t1\t"));
    EXPECT_TRUE(lines[3].starts_with("N\t0\t"));
    EXPECT_TRUE(checker.isKaraoke(music("c.mp3")));
    EXPECT_EQ(checker.stats().syncedTracks, 2);
    std::vector<std::string> asked;
    for (const LoggedRequest& r : requests(server)) asked.push_back(r.path + "?" + r.query);
    EXPECT_EQ(asked, (std::vector<std::string>{"/api/get?artist_name=A&track_name=Unknown&duration=200",
                                               "/api/get?artist_name=B&track_name=Plain&duration=200",
                                               "/api/search?track_name=Plain&artist_name=B"}));
    // Two pauses of 1.2 s, one after c and one after b; b's search belongs to its own lookup and
    // adds no pause.
    EXPECT_EQ(clock.waits(), (std::vector<double>{1.2, 1.2}));  // one pause after each online lookup

    // Nothing changed: further updates start nothing.
    checker.update(tracks, true, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(requests(server).size(), 3u);
}

// z's /api/get returns 404 and its search has the connection closed, so the worker pauses 60 s
// without recording z. After the pause a is looked up (two more requests) and recorded at kStart +
// 60. The rebuild lists z again, and this time the second reply of the search sequence finds
// synced lyrics.
TEST_F(KaraokeCheckerTest, AFailedLookupPausesSixtySecondsAndTheTrackIsListedAgainAtTheNextRebuild) {
    FixtureServer server(R"({"routes": {
      "/api/get": {"status": 404},
      "/api/search?track_name=Fails&artist_name=A": {"sequence": [
        {"close": true}, {"body_json": [{"duration": 200, "syncedLyrics": "[00:01.00]second try"}]}]},
      "/api/search": {"body_json": []}
    }})");
    useService(server);
    const std::vector<Track> list = {{"a.mp3", "A", "Next"}, {"z.mp3", "A", "Fails"}};
    TestClock clock(false);
    KaraokeChecker checker(index(), cache(), clock);
    checker.update(snapshot(list), true, true);

    // z goes first (the list is worked from its end), its search fails, the worker pauses.
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 60.0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(requests(server).size(), 2u);
    EXPECT_EQ(checker.stats().checkedTracks, 0);
    EXPECT_TRUE(checker.stats().running);

    clock.advance(60);
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1.2; }));  // after the lookup of a
    clock.advance(1.2);
    ASSERT_TRUE(waitUntil([&] { return idle(checker, 1) && indexLines().size() == 1; }));
    EXPECT_EQ(indexLines()[0], entry("N\t1", kStart + 60, "a.mp3"));
    EXPECT_EQ(requests(server).size(), 4u);

    // The next rebuild lists the failed track again, and only it.
    checker.update(snapshot(list), true, true);
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1.2; }));
    clock.advance(1.2);
    ASSERT_TRUE(waitUntil([&] { return idle(checker, 2) && indexLines().size() == 2; }));
    EXPECT_TRUE(checker.isKaraoke(music("z.mp3")));
    EXPECT_EQ(requests(server).size(), 6u);
    EXPECT_EQ(requests(server)[4].path, "/api/get");
    EXPECT_EQ(requests(server)[4].query, "artist_name=A&track_name=Fails&duration=200");
}

// An index whose first line is not the expected header is ignored and rewritten as a bare header;
// one with that header is loaded as it stands.
TEST_F(KaraokeCheckerTest, AForeignIndexStartsEmptyAndIsRewrittenAValidOneIsLoaded) {
    writeFile(index(), "Notes of another program\nS\t1\t1\t" + music("x.mp3").string() + "\n");
    {
        KaraokeChecker checker(index(), cache());
        EXPECT_FALSE(checker.isKaraoke(music("x.mp3")));
        ASSERT_TRUE(waitUntil([&] { return media::readFile(index()) == "#Pulsoria-Karaoke 1\n"; }));
    }
    writeFile(index(), "#Pulsoria-Karaoke 1\nS\t1\t1\t" + music("x.mp3").string() + "\n");
    KaraokeChecker checker(index(), cache());
    EXPECT_TRUE(checker.isKaraoke(music("x.mp3")));
    EXPECT_FALSE(checker.isKaraoke(music("y.mp3")));
}

// The eleventh /api/get (i == 10) holds its reply for a second, so ten finished changes can be
// seen still unsaved. After 25 changes the file holds 25 entries, and the 26th request never
// answers. File names t10 to t39 all have two digits, so path order matches i.
TEST_F(KaraokeCheckerTest, TheIndexIsSavedAfterTwentyFiveChangesNotBefore) {
    std::string gets;
    for (int i = 0; i < 25; ++i) gets += i == 10 ? R"({"status": 404, "delay_head": 1.0},)" : R"({"status": 404},)";
    FixtureServer server(R"({"routes": {
      "/api/get": {"sequence": [)" +
                         gets + R"({"silent": true}]},
      "/api/search": {"body_json": []}
    }})");
    useService(server);
    std::vector<Track> list;
    for (int i = 0; i < 30; ++i) list.push_back({"t" + std::to_string(10 + i) + ".mp3", "A", "T" + std::to_string(i)});
    TestClock clock(true);
    auto checker = std::make_unique<KaraokeChecker>(index(), cache(), clock);
    checker->update(snapshot(list), true, true);

    ASSERT_TRUE(waitUntil([&] { return countPath(server, "/api/get") == 11; }));
    EXPECT_EQ(checker->version(), 10u);
    EXPECT_FALSE(fs::exists(index()));  // ten changes wait unsaved
    ASSERT_TRUE(waitUntil([&] { return countPath(server, "/api/get") == 26; }));
    EXPECT_EQ(checker->version(), 25u);
    EXPECT_EQ(indexLines().size(), 25u);
    // Destroying the checker ends the hanging lookup; no change is pending, so the file keeps its
    // 25 entries.
    checker.reset();  // cancels the silent lookup; nothing new to write
    EXPECT_EQ(indexLines().size(), 25u);
}

TEST_F(KaraokeCheckerTest, OnlineLookupsAreAtLeastOnePointTwoSecondsApart) {
    FixtureServer server(R"({"routes": {"/api/get": {"body_json": {"syncedLyrics": "[00:01.00]la"}}}})");
    useService(server);
    // No test clock here, so the pauses are real and the server's request times measure them.
    KaraokeChecker checker(index(), cache());
    checker.update(snapshot({{"a.mp3", "A", "One"}, {"b.mp3", "A", "Two"}, {"c.mp3", "A", "Three"}}), true, true);
    ASSERT_TRUE(waitUntil([&] { return idle(checker, 3); }));
    const auto log = requests(server);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_GE(log[1].time - log[0].time, 1.2);
    EXPECT_GE(log[2].time - log[1].time, 1.2);
    EXPECT_EQ(checker.stats().syncedTracks, 3);
}

// a's lookup never answers while b is synced from b.lrc. Destroying the checker must end within a
// second and still write b's entry, even though fewer than 25 changes had built up.
TEST_F(KaraokeCheckerTest, ShutdownDuringALookupJoinsWithinASecondAndWritesWhatChanged) {
    FixtureServer server(R"({"routes": {"/api/get": {"silent": true}}})");
    useService(server);
    writeFile(music("b.mp3"), "ID3");
    writeFile(music("b.lrc"), "[00:01.00]beside\n");
    auto checker = std::make_unique<KaraokeChecker>(index(), cache());
    checker->update(snapshot({{"a.mp3", "A", "Silent"}, {"b.mp3", "B", "Beside"}}), true, true);
    ASSERT_TRUE(waitUntil([&] { return requests(server).size() == 1; }));
    EXPECT_FALSE(fs::exists(index()));
    const auto start = std::chrono::steady_clock::now();
    checker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const auto lines = indexLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("S\t1\t"));
    EXPECT_TRUE(lines[0].ends_with("\t" + music("b.mp3").string()));
}

TEST_F(KaraokeCheckerTest, ARealLibraryOfRealFiles) {
    const fs::path wav = dir_.path() / "tone.wav";
    media::makeSignal(wav, {.seconds = 0.5, .rate = 22050, .channels = 1});
    fs::create_directories(music(""));
    // Two real MP3 files with ID3v2 artist and title tags; the library reads the tags from them
    // during its scan.
    media::mustRun({"lame", "--quiet", "--add-id3v2", "--ta", "Artist", "--tt", "With Lyrics", wav.string(),
                    music("Song.mp3").string()});
    media::mustRun({"lame", "--quiet", "--add-id3v2", "--ta", "Artist", "--tt", "Without", wav.string(),
                    music("Other.mp3").string()});
    // The lyrics file has an upper-case extension and starts with a UTF-8 byte-order mark, and
    // Song.mp3 must still count as karaoke.
    writeFile(music("Song.LRC"), "\xEF\xBB\xBF[00:00.10]sung\n");
    Library library(dir_.path() / "data",
                    LibraryOptions{[](const fs::path& p) { return p.extension() == ".mp3"; }, {}, {}});
    library.addFolder(music(""));
    library.update();
    library.waitForScan();
    ASSERT_EQ(library.snapshot()->size(), 2u);

    KaraokeChecker checker(index(), cache());
    // With the checker switched off nothing is checked, even though the library already has two
    // tracks.
    checker.update(library, false, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(checker.stats().checkedTracks, 0);  // not enabled: nothing is checked
    // Switched on but offline: both tracks are checked locally, and only the one with a lyrics
    // file beside it is synced.
    checker.update(library, true, false);
    ASSERT_TRUE(waitUntil([&] { return idle(checker, 2); }));
    EXPECT_TRUE(checker.isKaraoke(music("Song.mp3")));
    EXPECT_FALSE(checker.isKaraoke(music("Other.mp3")));
    EXPECT_EQ(checker.stats().libraryTracks, 2);
    EXPECT_EQ(formatKaraokeStats(kKaraokeStatsPattern, checker.stats()),
              "Songtexte werden geprüft: 2 von 2 Titeln – 1 mit Karaoke-Text");
}

}  // namespace
