// The pure rules around a lookup: the cache key, sidecar names, the age of a remembered miss,
// the service's addresses and records, the choice among candidates, and "karaoke.txt".
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lyrics/KaraokeChecker.h"
#include "lyrics/KaraokeIndex.h"
#include "lyrics/LyricsKey.h"
#include "lyrics/LyricsLookup.h"

namespace fs = std::filesystem;

namespace {

// Parses a fixture text and throws on malformed JSON, so a broken literal fails the test instead
// of feeding an empty value on.
net::JsonValue json(std::string_view text) {
    auto value = net::parseJson(text);
    if (!value) throw std::runtime_error("bad JSON in test: " + std::string(text));
    return *value;
}

TEST(LyricsKey, TrimsAndLowersOnlyAsciiLetters) {
    // Expected values computed independently (FNV-1a 64 from the program's starting state).
    EXPECT_EQ(lyricsKey("ac/dc", "t.n.t."), "62fafbabe175dedd");
    // Surrounding spaces, tabs, CR and LF are trimmed and ASCII letters lowered, so this matches
    // the line above.
    EXPECT_EQ(lyricsKey(" \tAC/DC \r\n", "T.N.T."), "62fafbabe175dedd");
    EXPECT_EQ(lyricsKey("", ""), "44bd31d473cd01cb");
    EXPECT_EQ(lyricsKey("björk", "jóga"), "81a49994049ea5e3");
    // Only the ASCII B differs from the line above; the ö and ó are already lower case.
    EXPECT_EQ(lyricsKey("Björk", "Jóga"), "81a49994049ea5e3");
    EXPECT_NE(lyricsKey("BJÖRK", "Jóga"), "81a49994049ea5e3");  // Ö is not folded
}

TEST(LyricsLookupRules, SidecarNamesTryEveryCaseOfTheExtensionLowerCaseFirst) {
    // Eight names, one for each upper or lower choice of the three letters of lrc.
    const auto names = sidecarCandidates("/music/Album/Song.mp3");
    ASSERT_EQ(names.size(), 8u);
    // All lower case first, then all upper case, the order in which the lookup tries them.
    EXPECT_EQ(names[0], fs::path("/music/Album/Song.lrc"));
    EXPECT_EQ(names[1], fs::path("/music/Album/Song.LRC"));
    std::vector<std::string> unique;
    for (const auto& name : names) {
        EXPECT_EQ(name.stem(), "Song");
        unique.push_back(name.extension().string());
    }
    std::sort(unique.begin(), unique.end());
    // Sorted and checked with std::unique, so no extension repeats.
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    // A path without extension gets .lrc appended.
    EXPECT_EQ(sidecarCandidates("/music/noext")[0], fs::path("/music/noext.lrc"));
}

TEST(LyricsLookupRules, ARememberedMissHoldsForSevenDaysAndNeverFromTheFuture) {
    const double now = 1.7e9;
    // With now at 1.7e9 the first case is a miss written this very second; surrounding whitespace
    // is accepted, exactly 604800 s is already stale, so fresh means strictly under seven days.
    const std::pair<std::string, bool> cases[] = {
        {"1700000000", true},
        {std::to_string(long(now - 6 * 86400)), true},
        {" " + std::to_string(long(now - 6 * 86400)) + "\r\n", true},
        {std::to_string(long(now - 8 * 86400)), false},
        {std::to_string(long(now - 604800)), false},
        {std::to_string(long(now + 3600)), false},  // a clock change or a damaged file
        {"", false},
        {"soon", false},
        {"17000000x", false},
        {"nan", false},
        {"inf", false},
    };
    // Empty text, a word, digits with trailing junk, nan and inf are all refused, never counted as
    // fresh.
    for (const auto& [text, fresh] : cases) EXPECT_EQ(missIsFresh(text, now), fresh) << text;
}

TEST(LyricsLookupRules, QueriesArePercentEncodedAndOptionalPartsLeftOut) {
    EXPECT_EQ(percentEncode("AC/DC"), "AC%2FDC");
    EXPECT_EQ(percentEncode(" "), "%20");
    // Letters, digits and -._~ pass unchanged; everything else, each UTF-8 byte included, becomes
    // %XX in upper-case hex.
    EXPECT_EQ(percentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(percentEncode("Björk & ?=+%"), "Bj%C3%B6rk%20%26%20%3F%3D%2B%25");

    const std::string base = "http://127.0.0.1:1";
    // An empty album and a zero duration are left out of the get address.
    EXPECT_EQ(lyricsGetUrl(base, "AC/DC", "T.N.T.", "", 0), base + "/api/get?artist_name=AC%2FDC&track_name=T.N.T.");
    EXPECT_EQ(lyricsGetUrl(base, "AC/DC", "T.N.T.", "High Voltage", 214.5),
              base + "/api/get?artist_name=AC%2FDC&track_name=T.N.T.&album_name=High%20Voltage&duration=215");
    // A negative duration is left out like zero.
    EXPECT_EQ(lyricsGetUrl(base, "a", "b", "", -3), base + "/api/get?artist_name=a&track_name=b");
    // The search address names the track before the artist and never carries album or duration.
    EXPECT_EQ(lyricsSearchUrl(base, "AC/DC", "T.N.T."), base + "/api/search?track_name=T.N.T.&artist_name=AC%2FDC");
}

TEST(LyricsLookupRules, RecordsGiveSyncedLyricsBeforePlainText) {
    const Lyrics synced =
        lyricsFromRecord(json(R"({"plainLyrics": "plain", "syncedLyrics": "[00:01.00]timed", "instrumental": false})"));
    EXPECT_TRUE(synced.synced);
    EXPECT_EQ(synced.lines.at(0).text, "timed");

    // A null synced text falls back to the plain text, one line per text line.
    const Lyrics plain = lyricsFromRecord(json(R"({"plainLyrics": "one\ntwo", "syncedLyrics": null})"));
    EXPECT_FALSE(plain.synced);
    EXPECT_EQ(plain.lines.size(), 2u);

    // An empty synced string falls back the same way.
    const Lyrics emptySynced = lyricsFromRecord(json(R"({"plainLyrics": "words", "syncedLyrics": ""})"));
    EXPECT_EQ(emptySynced.lines.at(0).text, "words");

    EXPECT_TRUE(lyricsFromRecord(json(R"({"instrumental": true, "plainLyrics": null})")).instrumental);
    // Fields of the wrong type are ignored, and a value that is not an object gives empty lyrics.
    EXPECT_TRUE(lyricsFromRecord(json(R"({"syncedLyrics": 7, "plainLyrics": ["x"]})")).empty());
    EXPECT_TRUE(lyricsFromRecord(json("[1, 2]")).empty());
}

TEST(LyricsLookupRules, TheClosestCandidateWinsSyncedFirstAndNeverOneTooFarOff) {
    struct Case {
        const char* candidates;
        double duration;
        int expected;  // -1: none
    };
    // With a wanted duration of 0 the 300 s candidate is not rejected as far off; both score as
    // unknown and the first wins the tie; an empty synced text at 201 s scores as plain, 5, losing
    // to 205 s synced at 4.
    const Case cases[] = {
        // 200 s plain scores 1 + 5 = 6, 203 s synced scores 2.
        {R"([{"duration": 200, "plainLyrics": "p"}, {"duration": 203, "syncedLyrics": "[00:01.00]s"}])", 201, 1},
        {R"([{"duration": 210, "syncedLyrics": "[00:01.00]s"}])", 201, -1},  // 9 s off
        {R"([{"duration": 209, "syncedLyrics": "[00:01.00]s"}])", 201, 0},   // 8 s off is still fine
        // Unknown durations count 4: a synced one without duration beats a plain exact match.
        {R"([{"plainLyrics": "p", "duration": 201}, {"syncedLyrics": "[00:01.00]s"}])", 201, 1},
        {R"([{"syncedLyrics": "[00:01.00]a", "duration": 300}, {"syncedLyrics": "[00:01.00]b"}])", 0, 0},
        // Equal scores: the first wins; an empty synced text counts as none.
        {R"([{"duration": 199, "syncedLyrics": "x"}, {"duration": 203, "syncedLyrics": "y"}])", 201, 0},
        {R"([{"duration": 201, "syncedLyrics": ""}, {"duration": 205, "syncedLyrics": "y"}])", 201, 1},
        {R"([7, "x", null, {"duration": "long", "plainLyrics": "p"}])", 201, 3},
        {R"([])", 201, -1},
        {R"({"duration": 201})", 201, -1},
    };
    for (const Case& c : cases) {
        // The index is the position in the whole array, so the three non-objects before the record
        // still count; that plain record with an unknown duration (4 + 5 = 9) is still accepted,
        // so the limit is on the known duration gap, not the score.
        const auto best = pickSearchCandidate(json(c.candidates), c.duration);
        EXPECT_EQ(best ? int(*best) : -1, c.expected) << c.candidates;
    }
}

TEST(KaraokeIndexFile, WritesTheHeaderAndFourFieldsInPathOrder) {
    // The index is keyed by path and formatted in key order.
    KaraokeIndex index;
    index["/m/b.mp3"] = {true, true, 1700000000};
    index["/m/a\tb.flac"] = {false, false, 5};
    index["/m/Ä.ogg"] = {false, true, 1700000001};
    // Paths containing LF or CR are left out of the output, so such a name cannot add a line of
    // its own.
    index["/m/evil\nS\t1\t0\t/forged.mp3"] = {true, true, 1};
    index["/m/cr\r.mp3"] = {true, true, 1};
    const std::string text = formatKaraokeIndex(index);
    // Each line is the S or N synced flag, the second flag as 0 or 1, the check time, then the
    // path; the TAB inside a path stays.
    EXPECT_EQ(text,
              "#Pulsoria-Karaoke 1\n"
              "N\t0\t5\t/m/a\tb.flac\n"
              "S\t1\t1700000000\t/m/b.mp3\n"
              "N\t1\t1700000001\t/m/Ä.ogg\n");
    // Parsing back yields only the three written entries.
    const auto back = parseKaraokeIndex(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 3u);
    EXPECT_EQ(back->count("/m/a\tb.flac"), 1u);  // split at the first three TABs only
    EXPECT_TRUE(back->at("/m/b.mp3").synced);
    EXPECT_EQ(back->at("/m/Ä.ogg").checkedAt, 1700000001);
}

TEST(KaraokeIndexFile, ForeignFilesAreRefusedAndBadLinesSkipped) {
    // Empty text, a file without the header and one with another header are refused outright.
    EXPECT_FALSE(parseKaraokeIndex(""));
    EXPECT_FALSE(parseKaraokeIndex("S\t1\t1\t/a.mp3\n"));
    EXPECT_FALSE(parseKaraokeIndex("#Other 1\nS\t1\t1\t/a.mp3\n"));
    // After a valid header, extra words and CR line ends are accepted; lines with a bad flag, a
    // second flag other than 0 or 1, a non-numeric or empty time, an empty path or too few fields
    // are skipped one by one.
    const auto index = parseKaraokeIndex(
        "#Pulsoria-Karaoke 1 written by hand\r\n"
        "S\t1\t100\t/ok.mp3\r\n"
        "X\t1\t100\t/bad-flag.mp3\n"
        "S\t2\t100\t/bad-online.mp3\n"
        "S\t1\tsoon\t/bad-date.mp3\n"
        "S\t1\t\t/no-date.mp3\n"
        "S\t1\t100\t\n"
        "S\t1\t100\n"
        "\n"
        "N\t0\t-5\t/negative.mp3");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 2u);
    EXPECT_EQ(index->at("/ok.mp3").checkedAt, 100);
    // A negative time is a valid number and is kept.
    EXPECT_EQ(index->at("/negative.mp3").checkedAt, -5);
}

TEST(KaraokeIndexFile, WhichTracksTheCheckerLooksAt) {
    const double now = 1.7e9, day = 86400;
    // Field order: synced, second flag, check time.
    const KaraokeEntry synced{true, false, int64_t(now - 100 * day)};
    const KaraokeEntry offlineOnly{false, false, int64_t(now - day)};
    const KaraokeEntry askedRecently{false, true, int64_t(now - 29 * day)};
    const KaraokeEntry askedLongAgo{false, true, int64_t(now - 31 * day)};
    const KaraokeEntry askedInTheFuture{false, true, int64_t(now + day)};
    // No entry at all needs a check, even offline.
    EXPECT_TRUE(needsKaraokeCheck(nullptr, false, now));
    // Lyrics already known to be synced are not checked again.
    EXPECT_FALSE(needsKaraokeCheck(&synced, true, now));
    // An entry whose second flag is 0 is skipped offline and rechecked once online; one with the
    // flag set is rechecked online only at 31 days, not 29, or when dated in the future.
    EXPECT_FALSE(needsKaraokeCheck(&offlineOnly, false, now));
    EXPECT_TRUE(needsKaraokeCheck(&offlineOnly, true, now));
    EXPECT_FALSE(needsKaraokeCheck(&askedRecently, true, now));
    EXPECT_TRUE(needsKaraokeCheck(&askedLongAgo, true, now));
    EXPECT_FALSE(needsKaraokeCheck(&askedLongAgo, false, now));
    EXPECT_TRUE(needsKaraokeCheck(&askedInTheFuture, true, now));
}

TEST(KaraokeIndexFile, StatsFillThePatternInOrder) {
    // Fields in order: total 120, checked 80, synced 17, and a flag.
    const KaraokeStats stats{120, 80, 17, true};
    // The pattern takes the checked count first, then the total, then the synced count.
    EXPECT_EQ(formatKaraokeStats(kKaraokeStatsPattern, stats),
              "Songtexte werden geprüft: 80 von 120 Titeln – 17 mit Karaoke-Text");
    // Only three values are filled; a fourth %d stays as literal text.
    EXPECT_EQ(formatKaraokeStats("Checking lyrics: %d of %d tracks – %d with karaoke lyrics %d", stats),
              "Checking lyrics: 80 of 120 tracks – 17 with karaoke lyrics %d");
}

}  // namespace
