// "library.tsv" text: escapes, the three line kinds, older files, and round trips.
#include <limits>

#include <gtest/gtest.h>

#include "library/LibraryTsv.h"

namespace {

// Fills every field with a hard value. The title holds a tab, a backslash, a line feed and a
// carriage return; the album holds a literal backslash followed by t. The mtime is negative, the
// size is the largest 64-bit value and the duration has 15 significant digits.
LibraryTrack sample(const std::string& path) {
    LibraryTrack t;
    t.path = path;
    t.title = "Tab\there, back\\slash, line\nbreak and\rreturn";
    t.artist = "Artist";
    t.album = "Album \\t not a tab";
    t.albumArtist = "Various";
    t.year = "1999";
    t.genre = "Rock";
    t.trackNo = 3;
    t.trackTotal = 12;
    t.discNo = 1;
    t.discTotal = 2;
    t.hasCover = true;
    t.duration = 215.123456789012;
    t.tagTrackGain = -6.5f;
    t.hasTagTrackGain = true;
    t.measuredGain = 1.25f;
    t.hasMeasuredGain = true;
    t.mtime = -1234567890123;
    t.size = 18446744073709551615ull;
    t.added = 1700000000.5;
    t.playCount = 7;
    t.lastPlayed = 1700001234.25;
    return t;
}

void expectSame(const LibraryTrack& a, const LibraryTrack& b) {
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.artist, b.artist);
    EXPECT_EQ(a.album, b.album);
    EXPECT_EQ(a.albumArtist, b.albumArtist);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.genre, b.genre);
    EXPECT_EQ(a.trackNo, b.trackNo);
    EXPECT_EQ(a.trackTotal, b.trackTotal);
    EXPECT_EQ(a.discNo, b.discNo);
    EXPECT_EQ(a.discTotal, b.discTotal);
    EXPECT_EQ(a.hasCover, b.hasCover);
    EXPECT_DOUBLE_EQ(a.duration, b.duration);
    EXPECT_EQ(a.hasTagTrackGain, b.hasTagTrackGain);
    // Gain values are compared only when their flag is set, since an absent gain is written as an
    // empty field and its value cannot come back.
    if (b.hasTagTrackGain) {
        EXPECT_FLOAT_EQ(a.tagTrackGain, b.tagTrackGain);
    }
    EXPECT_EQ(a.hasTagAlbumGain, b.hasTagAlbumGain);
    if (b.hasTagAlbumGain) {
        EXPECT_FLOAT_EQ(a.tagAlbumGain, b.tagAlbumGain);
    }
    EXPECT_EQ(a.hasMeasuredGain, b.hasMeasuredGain);
    if (b.hasMeasuredGain) {
        EXPECT_FLOAT_EQ(a.measuredGain, b.measuredGain);
    }
    EXPECT_EQ(a.mtime, b.mtime);
    EXPECT_EQ(a.size, b.size);
    EXPECT_DOUBLE_EQ(a.added, b.added);
    EXPECT_EQ(a.playCount, b.playCount);
    EXPECT_DOUBLE_EQ(a.lastPlayed, b.lastPlayed);
}

TEST(LibraryTsv, EscapesTable) {
    struct Case {
        const char* raw;
        const char* escaped;
    };
    for (Case c :
         {Case{"plain", "plain"}, Case{"a\tb", "a\\tb"}, Case{"a\\b", "a\\\\b"}, Case{"l1\nl2\r", "l1\\nl2\\r"}}) {
        EXPECT_EQ(escapeField(c.raw), c.escaped);
        EXPECT_EQ(unescapeField(c.escaped), c.raw);
    }
    EXPECT_EQ(unescapeField("\\x\\"), "x\\");  // unknown escape gives the character; a trailing backslash stays
}

TEST(LibraryTsv, RoundTripKeepsEveryFieldIncludingTabsBackslashesAndLineBreaks) {
    std::vector<std::filesystem::path> folders = {"/music/with\ttab", "/music/plain"};
    TrackList tracks = {sample("/music/a\\b\tc.mp3"), sample("/music/z.flac")};
    tracks[1].hasTagTrackGain = false;
    tracks[1].hasMeasuredGain = false;
    tracks[1].hasTagAlbumGain = true;
    tracks[1].tagAlbumGain = 2.0f;
    std::string text = formatLibrary(folders, tracks);
    // The text opens with the version line, then one F line per folder and one T line per track,
    // all with escaped fields. The path a\b<tab>c therefore appears as a\\b\tc.
    EXPECT_EQ(text.rfind("#Pulsoria-Library 2\nF\t/music/with\\ttab\nF\t/music/plain\nT\t/music/a\\\\b\\tc.mp3\t", 0),
              0u);
    // The G line after the first track holds tag track gain, tag album gain and measured gain in
    // that order, with an empty field for the absent album gain.
    EXPECT_NE(text.find("\nG\t-6.5\t\t1.25\n"), std::string::npos);
    LibraryFile back = parseLibrary(text);
    EXPECT_EQ(back.folders, folders);
    ASSERT_EQ(back.tracks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) expectSame(back.tracks[i], tracks[i]);
    // Formatting the parsed result again gives the same text byte for byte.
    EXPECT_EQ(formatLibrary(back.folders, back.tracks), text);
}

TEST(LibraryTsv, OlderFileKeepsStatisticsButForgetsModificationTimes) {
    TrackList tracks = {sample("/m/a.mp3")};
    std::string text = formatLibrary({}, tracks);
    // Only the version number changes, so any difference in the result comes from how version 1
    // files are read.
    text.replace(0, std::string("#Pulsoria-Library 2").size(), "#Pulsoria-Library 1");
    LibraryFile back = parseLibrary(text);
    ASSERT_EQ(back.tracks.size(), 1u);
    EXPECT_EQ(back.tracks[0].mtime, 0);
    EXPECT_EQ(back.tracks[0].playCount, 7);
}

TEST(LibraryTsv, SkipsWhatItDoesNotUnderstandAndSortsByPath) {
    // Seventeen values follow the path, which makes 19 fields with T and the path. The first two
    // values are mtime and size, so this line gives mtime 1 and size 2.
    std::string t19 = "\t1\t2\t3\t4\t5\t6\t0\t1\t2\t3\t4\t2001\tPop\tTitle\tArtist\tAlbum\tAA\n";
    std::string text =
        "#Pulsoria-Library 2\n"
        "G\t1\t2\t3\n"  // before any track: ignored
        "T\t/m/b.mp3" +
        t19 +
        "T\t/m/short\t1\n"  // wrong field count
        "X\tunknown\n"
        "T\t/m/a.mp3\tnot-a-number\t99999999999999999999999\t4\t5\t6\t7\t1\t1\t2\t3\t4\t\t\t\t\t\t\n"
        "G\tbad\t\t-3\n"
        "T\t/m/b.mp3" +
        t19;  // repeated path: the last one wins
    // The short line, the X line and the G line before any T are dropped. The bad G line attaches
    // to a.mp3, where its refused track gain leaves only the measured gain of -3. The two b.mp3
    // lines collapse into one record, and the result is sorted by path even though b came first.
    LibraryFile f = parseLibrary(text);
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0].path, "/m/a.mp3");
    EXPECT_EQ(f.tracks[0].mtime, 0);  // not a number
    EXPECT_EQ(f.tracks[0].size, 0u);  // overflow
    EXPECT_FALSE(f.tracks[0].hasTagTrackGain);
    EXPECT_FALSE(f.tracks[0].hasTagAlbumGain);
    EXPECT_TRUE(f.tracks[0].hasMeasuredGain);
    EXPECT_FLOAT_EQ(f.tracks[0].measuredGain, -3.0f);
    EXPECT_EQ(f.tracks[1].path, "/m/b.mp3");
    EXPECT_FALSE(f.tracks[1].hasTagTrackGain);  // the stray G line went nowhere
    EXPECT_EQ(f.tracks[1].title, "Title");
    EXPECT_EQ(f.tracks[1].mtime, 1);
    EXPECT_EQ(f.tracks[1].size, 2u);
    // findTrack returns a pointer into the list itself, or nullptr for a path that is not there.
    EXPECT_EQ(findTrack(f.tracks, "/m/b.mp3"), &f.tracks[1]);
    EXPECT_EQ(findTrack(f.tracks, "/m/c.mp3"), nullptr);
}

TEST(LibraryTsv, GainsThatAreNotFiniteNumbersAreRefused) {
    const std::string head = "#Pulsoria-Library 2\nT\t/m/a.mp3\t1\t2\t3\t4\t5\t6\t0\t1\t2\t3\t4\t\t\t\t\t\t\n";
    // 1e300 and -1e39 are finite as decimals but lie beyond the float range, and they are refused
    // like nan and the infinities.
    for (const char* gains : {"nan\tinf\t-inf", "NaN\t1e300\t-1e39", "infinity\t-nan\tINF"}) {
        SCOPED_TRACE(gains);
        LibraryFile f = parseLibrary(head + "G\t" + gains + "\n");
        ASSERT_EQ(f.tracks.size(), 1u);
        EXPECT_FALSE(f.tracks[0].hasTagTrackGain);
        EXPECT_FALSE(f.tracks[0].hasTagAlbumGain);
        EXPECT_FALSE(f.tracks[0].hasMeasuredGain);
    }
    // Nor is such a gain ever written.
    TrackList tracks = {sample("/m/a.mp3")};
    tracks[0].measuredGain = std::numeric_limits<float>::quiet_NaN();
    tracks[0].tagTrackGain = std::numeric_limits<float>::infinity();
    // The writer leaves out non-finite gains, so after a round trip both flags are false.
    LibraryFile back = parseLibrary(formatLibrary({}, tracks));
    ASSERT_EQ(back.tracks.size(), 1u);
    EXPECT_FALSE(back.tracks[0].hasMeasuredGain);
    EXPECT_FALSE(back.tracks[0].hasTagTrackGain);
}

}  // namespace
