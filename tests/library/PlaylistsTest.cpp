// Queue file and named playlists: names, trimming rules, atomic replace, refusals.
#include <fstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/Playlists.h"
#include "platform/AtomicFile.h"

namespace {

std::string readAll(const fs::path& p) {
    std::string text;
    // Reads at most 1 MiB (1 << 20 bytes), which is more than any file written here.
    readFileBounded(p, 1 << 20, text);
    return text;
}

TEST(Playlists, SanitizeNameTable) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Forbidden characters and tabs become "_", trailing dots are dropped and non-ASCII letters
    // stay. A name left with only dots and spaces, or an empty one, becomes "Playlist".
    for (Case c : {Case{"Best of: 80s?", "Best of_ 80s_"}, Case{". . ..", "Playlist"}, Case{"", "Playlist"},
                   Case{"a/b\\c|d*e\"f<g>h", "a_b_c_d_e_f_g_h"}, Case{"tab\there.", "tab_here"},
                   Case{"Ünïcödé ♪", "Ünïcödé ♪"}}) {
        EXPECT_EQ(sanitizeName(c.name), c.file) << c.name;
    }
}

TEST(Playlists, QueueLinesAreTrimmedAtBothEndsPlaylistLinesOnlyAtTheEnd) {
    const std::string text = "#EXTM3U\r\n  \t/m/a.mp3 \r\n\n# comment\n/m/b.mp3\n";
    EXPECT_EQ(parseQueueFile(text), (std::vector<fs::path>{"/m/a.mp3", "/m/b.mp3"}));
    // Both parsers skip blank lines, "#" lines and the CR of CRLF. The queue parser also trims
    // leading spaces and tabs, while a named playlist keeps them as part of the path.
    EXPECT_EQ(parsePlaylist(text), (std::vector<fs::path>{"  \t/m/a.mp3", "/m/b.mp3"}));
}

TEST(Playlists, QueueFileWritesNamesOnOneLineAndReadsBack) {
    TempDir dir;
    std::vector<QueueFileEntry> entries = {{"Band \xE2\x80\x93 Two\nLines", "/m/x.mp3"}, {"plain", "/m/y.mp3"}};
    EXPECT_EQ(saveQueueFile(dir.path(), entries), "");
    // Each entry gets an #EXTINF line with -1 as the duration and its name on one line, with the
    // line break turned into a space.
    EXPECT_EQ(readAll(dir.path() / "playlist.m3u8"),
              "#EXTM3U\n#EXTINF:-1,Band \xE2\x80\x93 Two Lines\n/m/x.mp3\n#EXTINF:-1,plain\n/m/y.mp3\n");
    // Nothing is left under the .tmp name, so the temporary file has been moved into place.
    EXPECT_FALSE(fs::exists(dir.path() / "playlist.m3u8.tmp"));
    bool exists = false;
    EXPECT_EQ(loadQueueFile(dir.path(), &exists), (std::vector<fs::path>{"/m/x.mp3", "/m/y.mp3"}));
    EXPECT_TRUE(exists);
    TempDir empty;
    EXPECT_TRUE(loadQueueFile(empty.path(), &exists).empty());
    // A missing queue file reads as an empty list and sets exists to false.
    EXPECT_FALSE(exists);
}

TEST(Playlists, CreateListRenameAndDelete) {
    TempDir dir;
    EXPECT_TRUE(listPlaylists(dir.path()).empty());
    EXPECT_EQ(savePlaylist(dir.path(), "Rock", {"/m/1.mp3", "/m/2.mp3"}), "");
    EXPECT_EQ(savePlaylist(dir.path(), "Best of: 80s?", {"/m/3.mp3"}), "");
    EXPECT_TRUE(fs::exists(dir.path() / "playlists" / "Best of_ 80s_.m3u8"));
    std::ofstream(dir.path() / "playlists" / "notes.txt") << "x";
    std::ofstream(dir.path() / "playlists" / "Upper.M3U8") << "x";
    // Only files ending in lowercase .m3u8 are listed, by their stored names and in sorted order,
    // so notes.txt and Upper.M3U8 are left out.
    EXPECT_EQ(listPlaylists(dir.path()), (std::vector<std::string>{"Best of_ 80s_", "Rock"}));
    EXPECT_EQ(readAll(dir.path() / "playlists" / "Rock.m3u8"), "#EXTM3U\n/m/1.mp3\n/m/2.mp3\n");

    // A new playlist never overwrites one of the same name; an edit of it does.
    EXPECT_EQ(savePlaylist(dir.path(), "Rock", {"/m/9.mp3"}), "Playlist existiert bereits");
    // The refused save returns an error text and leaves the old contents untouched;
    // PlaylistWrite::Replace is needed to overwrite.
    EXPECT_EQ(loadPlaylist(dir.path(), "Rock"), (std::vector<fs::path>{"/m/1.mp3", "/m/2.mp3"}));
    EXPECT_EQ(savePlaylist(dir.path(), "Rock", {"/m/9.mp3"}, PlaylistWrite::Replace), "");
    EXPECT_EQ(loadPlaylist(dir.path(), "Rock"), (std::vector<fs::path>{"/m/9.mp3"}));

    // "Best of: 80s?" sanitises to the name of an existing file, so the rename is refused and Rock
    // keeps its entry.
    EXPECT_FALSE(renamePlaylist(dir.path(), "Rock", "Best of: 80s?"));  // target exists
    EXPECT_EQ(loadPlaylist(dir.path(), "Rock").size(), 1u);
    EXPECT_TRUE(renamePlaylist(dir.path(), "Rock", "Stone"));
    EXPECT_EQ(listPlaylists(dir.path()), (std::vector<std::string>{"Best of_ 80s_", "Stone"}));
    EXPECT_TRUE(deletePlaylist(dir.path(), "Stone"));
    // Deleting a playlist that no longer exists returns false, and loading it gives an empty list.
    EXPECT_FALSE(deletePlaylist(dir.path(), "Stone"));
    EXPECT_TRUE(loadPlaylist(dir.path(), "Stone").empty());
}

}  // namespace
