// findLyrics against a loopback stand-in of the lyrics service: the order sidecar, cache,
// remembered miss, online; the exact requests; the choice among candidates; what gets cached;
// failures and cancellation.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "LyricsFixture.h"
#include "lyrics/LyricsKey.h"
#include "lyrics/LyricsLookup.h"

using namespace lyricstest;

namespace {

// Seconds in one day, for writing miss times relative to now.
constexpr double kDay = 86400;

// A service that knows nothing: every get is 404 and every search is empty.
const char* kEmptyService = R"({"routes": {
  "/api/get": {"status": 404, "body_json": {"code": 404, "message": "not found"}},
  "/api/search": {"body_json": []}
}})";

// Each test gets its own temporary folder, so cache and sidecar files never carry over between
// tests; cancel_ is passed by reference to every lookup.
class LyricsLookup : public ::testing::Test {
protected:
    // Defaults: no album, duration 0, no track file, online allowed.
    LookupResult find(const std::string& artist, const std::string& title, const std::string& album = "",
                      double duration = 0, const fs::path& track = {}, bool online = true) {
        return findLyrics(cache(), cancel_, artist, title, album, duration, track, online);
    }
    fs::path cache() const { return dir_.path() / "lyrics"; }
    fs::path music() const { return dir_.path() / "music"; }
    // Files of the cache folder, by name.
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(cache(), ec)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    std::atomic<bool> cancel_{false};
};

// Every lookup in this test must be answered from files; the request log is checked empty at the
// end.
TEST_F(LyricsLookup, SidecarAndCacheAnswerWithoutARequest) {
    FixtureServer server(kEmptyService);
    useService(server);
    writeFile(music() / "Song.mp3", "ID3");
    writeFile(music() / "Song.lrc", "[00:01.00]beside\n");
    // The sidecar sits next to the track with the track's stem and .lrc.
    LookupResult r = find("Artist", "Title", "", 0, music() / "Song.mp3");
    EXPECT_EQ(r.status, LookupStatus::Found);
    EXPECT_FALSE(r.wentOnline);
    EXPECT_EQ(r.lyrics.lines.at(0).text, "beside");

    // Only an upper-case sidecar, as copied from a system that ignores case.
    writeFile(music() / "Other.flac", "fLaC");
    writeFile(music() / "Other.LRC", "[00:02.00]upper\n");
    // Only the upper-case spelling exists here, and it is still found.
    r = find("Artist", "Title", "", 0, music() / "Other.flac");
    EXPECT_EQ(r.lyrics.lines.at(0).text, "upper");
    // Both spellings: ".lrc" wins.
    writeFile(music() / "Other.lrc", "[00:03.00]lower\n");
    EXPECT_EQ(find("Artist", "Title", "", 0, music() / "Other.flac").lyrics.lines.at(0).text, "lower");

    // An empty sidecar falls through to the cache.
    writeFile(music() / "Empty.mp3", "ID3");
    writeFile(music() / "Empty.lrc", "");
    writeFile(cache() / (lyricsKey("Artist", "Title") + ".lrc"), "[00:04.00]cached\n");
    // Differently spaced and cased names hit the cache entry written under "Artist" and "Title",
    // since the key trims and lowers ASCII letters.
    r = find(" artist ", "TITLE", "", 0, music() / "Empty.mp3");
    EXPECT_EQ(r.status, LookupStatus::Found);
    EXPECT_EQ(r.lyrics.lines.at(0).text, "cached");
    EXPECT_TRUE(requests(server).empty());
}

TEST_F(LyricsLookup, ARememberedMissHoldsSevenDaysButNotFromTheFuture) {
    FixtureServer server(kEmptyService);
    useService(server);
    const fs::path none = cache() / (lyricsKey("Artist", "Title") + ".none");
    const double now = epochSeconds();
    // Each pair is the time written into the miss file and the requests expected: six days old
    // gives none, eight days old or a day in the future asks both the get and search endpoints.
    const std::pair<double, size_t> cases[] = {{now - 6 * kDay, 0}, {now - 8 * kDay, 2}, {now + kDay, 2}};
    for (const auto& [written, requestsMade] : cases) {
        // Written as whole epoch seconds.
        writeFile(none, std::to_string(static_cast<long long>(written)));
        const size_t before = requests(server).size();
        const LookupResult r = find("Artist", "Title");
        EXPECT_EQ(r.status, LookupStatus::NothingFound);
        EXPECT_EQ(r.wentOnline, requestsMade > 0);
        EXPECT_EQ(requests(server).size() - before, requestsMade) << written - now;
    }
    // The miss asked online is written again with the time of the lookup, no line end.
    const std::string text = readFile(none);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NEAR(std::stod(text), epochSeconds(), 5.0);
    // Offline a miss is not asked for, and not written.
    fs::remove(none);
    // Offline, the missing cache gives NothingFound without a request and without a new miss file.
    EXPECT_EQ(find("Artist", "Title", "", 0, {}, false).status, LookupStatus::NothingFound);
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(LyricsLookup, QueriesAreEncodedAndLeaveOutAnEmptyAlbumAndAnUnknownDuration) {
    FixtureServer server(kEmptyService);
    useService(server);
    // Three lookups, each a get followed by a search, so six request lines in this order.
    find("AC/DC", "T.N.T.");
    // An artist that is only a space is sent as %20, not trimmed away; 214.5 s rounds to 215, and
    // the album is sent because it is not empty.
    find(" ", "Jump Around", "House of Pain", 214.5);
    // A negative duration and an empty album are left out; letters outside ASCII go out as
    // percent-encoded UTF-8 bytes.
    find("Björk", "Jóga", "", -1);
    std::vector<std::string> lines;
    for (const LoggedRequest& r : requests(server)) lines.push_back(r.requestLine);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "GET /api/get?artist_name=AC%2FDC&track_name=T.N.T. HTTP/1.1",
                  "GET /api/search?track_name=T.N.T.&artist_name=AC%2FDC HTTP/1.1",
                  "GET /api/get?artist_name=%20&track_name=Jump%20Around&album_name=House%20of%20Pain&duration=215 "
                  "HTTP/1.1",
                  "GET /api/search?track_name=Jump%20Around&artist_name=%20 HTTP/1.1",
                  "GET /api/get?artist_name=Bj%C3%B6rk&track_name=J%C3%B3ga HTTP/1.1",
                  "GET /api/search?track_name=J%C3%B3ga&artist_name=Bj%C3%B6rk HTTP/1.1",
              }));
}

TEST_F(LyricsLookup, ARecordFromGetIsCachedAsLrcAndNoSearchFollows) {
    // The record carries both plain and synced text; the synced text is what gets cached.
    FixtureServer server(R"({"routes": {
      "/api/get": {"body_json": {"id": 1, "duration": 201, "instrumental": false, "plainLyrics": "Hello",
                                  "syncedLyrics": "[00:10.00]<00:10.00>Hel<00:10.40>lo\n[00:12.00]again"}}
    }})");
    useService(server);
    const LookupResult r = find("Artist", "Title", "Album", 201);
    ASSERT_EQ(r.status, LookupStatus::Found);
    EXPECT_TRUE(r.wentOnline);
    EXPECT_TRUE(r.lyrics.synced);
    EXPECT_EQ(countPath(server, "/api/search"), 0u);
    const std::string key = lyricsKey("Artist", "Title");
    EXPECT_EQ(cacheFiles(), std::vector<std::string>{key + ".lrc"});  // no temporary file left
    // The cache holds the record's synced text with a line end added after its last line.
    EXPECT_EQ(readFile(cache() / (key + ".lrc")), "[00:10.00]<00:10.00>Hel<00:10.40>lo\n[00:12.00]again\n");
    // The next lookup is served from the cache.
    EXPECT_EQ(find("Artist", "Title", "Album", 201).status, LookupStatus::Found);
    // Only the first get reached the server.
    EXPECT_EQ(requests(server).size(), 1u);
}

TEST_F(LyricsLookup, TheSearchPicksTheClosestSyncedCandidateAndNeverOneTooFarOff) {
    // Route keys include the query, so each title gets its own search answer.
    FixtureServer server(R"({"routes": {
      "/api/get": {"status": 404},
      "/api/search?track_name=Near&artist_name=A": {"body_json": [
        {"duration": 200, "plainLyrics": "plain words"},
        {"duration": 203, "syncedLyrics": "[00:01.00]synced words"}]},
      "/api/search?track_name=Far&artist_name=A": {"body_json": [
        {"duration": 210, "syncedLyrics": "[00:01.00]nine seconds off"}]},
      "/api/search?track_name=Plain&artist_name=A": {"body_json": [
        {"duration": 201, "plainLyrics": "only\nwords"}]}
    }})");
    useService(server);
    // For 201 s the synced candidate 2 s off is taken over the plain one only 1 s off.
    LookupResult r = find("A", "Near", "", 201);
    ASSERT_EQ(r.status, LookupStatus::Found);
    EXPECT_EQ(r.lyrics.lines.at(0).text, "synced words");

    // The only candidate is 9 s off, so the lookup reports nothing and remembers the miss.
    r = find("A", "Far", "", 201);
    EXPECT_EQ(r.status, LookupStatus::NothingFound);
    EXPECT_TRUE(fs::exists(cache() / (lyricsKey("A", "Far") + ".none")));

    // Plain-only candidates still count, and the cache keeps their lines as unsynced text.
    r = find("A", "Plain", "", 201);
    ASSERT_EQ(r.status, LookupStatus::Found);
    EXPECT_FALSE(r.lyrics.synced);
    EXPECT_EQ(readFile(cache() / (lyricsKey("A", "Plain") + ".lrc")), "only\nwords\n");
}

TEST_F(LyricsLookup, AFailingSearchGivesAnErrorAndWritesNothing) {
    // A closed connection, an error status and a body that is not JSON each make the search fail
    // after the get's 404.
    FixtureServer server(R"({"routes": {
      "/api/get": {"status": 404},
      "/api/search?track_name=Closed&artist_name=A": {"close": true},
      "/api/search?track_name=Broken&artist_name=A": {"status": 503, "body": "busy"},
      "/api/search?track_name=Garbage&artist_name=A": {"body": "<html>proxy</html>"}
    }})");
    useService(server);
    for (const char* title : {"Closed", "Broken", "Garbage"}) {
        const LookupResult r = find("A", title, "", 180);
        EXPECT_EQ(r.status, LookupStatus::Failed) << title;
        EXPECT_TRUE(r.wentOnline);
    }
    // A failure writes neither lyrics nor a miss, so the next lookup asks again.
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(LyricsLookup, CancellingASilentRequestEndsTheLookupAtOnce) {
    // The server never answers the get, so only the cancel flag can end the lookup.
    FixtureServer server(R"({"routes": {"/api/get": {"silent": true}}})");
    useService(server);
    // The canceller waits until the get has reached the server, then sets the flag the running
    // lookup watches.
    std::thread canceller([this, &server] {
        waitUntil([&] { return !requests(server).empty(); });
        cancel_ = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const LookupResult r = find("A", "T");
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the checks so the thread never outlives the fixture it captures.
    canceller.join();
    EXPECT_EQ(r.status, LookupStatus::Failed);
    EXPECT_LT(took, std::chrono::seconds(2));
    // A cancelled get is not followed by a search.
    EXPECT_EQ(countPath(server, "/api/search"), 0u);
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(LyricsLookup, TheBaseAddressComesFromTheEnvironmentUnchanged) {
    const char* before = std::getenv(kLyricsApiVariable);
    // If the variable was unset, a loopback port is restored instead, since leaving it unset
    // selects the https default.
    const std::string saved = before ? before : "http://127.0.0.1:9";
    ::setenv(kLyricsApiVariable, "http://127.0.0.1:1/prefix", 1);
    EXPECT_EQ(lyricsApiBase(), "http://127.0.0.1:1/prefix");
    ::setenv(kLyricsApiVariable, "", 1);
    EXPECT_TRUE(lyricsApiBase().starts_with("https://"));
    ::unsetenv(kLyricsApiVariable);
    EXPECT_TRUE(lyricsApiBase().starts_with("https://"));
    ::setenv(kLyricsApiVariable, saved.c_str(), 1);  // later tests must never reach the real service
}

}  // namespace
