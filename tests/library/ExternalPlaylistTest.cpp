// Playlists opened from outside: M3U and PLS entries, relative paths against the list's folder,
// stream addresses kept apart, and a bounded read.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "library/ExternalPlaylist.h"

namespace fs = std::filesystem;

TEST(ExternalPlaylist, EntriesOfM3uAndPls) {
    const fs::path folder = "/music/lists";
    const struct {
        const char* name;
        std::string text;
        std::vector<fs::path> files;
        std::vector<std::string> streams;
    } cases[] = {
        {"extended m3u with CRLF and a byte order mark",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,A - B\r\n../a.mp3\r\n\r\n  /abs/b c.flac  \r\n",
         {"/music/a.mp3", "/abs/b c.flac"},
         {}},
        {"plain m3u with a station and other schemes",
         "x.ogg\nhttp://radio.example/live\nftp://host/f.mp3\nfile:///m/f.mp3\nsub/y.opus",
         {"/music/lists/x.ogg", "/music/lists/sub/y.opus"},
         {"http://radio.example/live"}},
        {"pls, keys in any case, other keys ignored",
         "[playlist]\nNumberOfEntries=3\nFile1=one.mp3\nTitle1=One\nfile2=HTTPS://s.example/a\nFILE3 = /x.wav\n"
         "Length1=-1\nFileX=no.mp3\nVersion=2\n",
         {"/music/lists/one.mp3"},
         {"HTTPS://s.example/a"}},
        {"empty", "", {}, {}},
    };
    for (const auto& c : cases) {
        // Relative entries are joined to the folder and ".." is folded away, so "../a.mp3" against
        // "/music/lists" gives "/music/a.mp3".
        const PlaylistEntries entries = parseExternalPlaylist(c.text, folder);
        EXPECT_EQ(entries.files, c.files) << c.name;
        EXPECT_EQ(entries.streams, c.streams) << c.name;
    }
}

TEST(ExternalPlaylist, KnownByExtensionAndReadBounded) {
    // The extension is matched without regard to case and only as the final extension, so
    // "a.m3u.txt" and a bare "m3u" are refused below.
    for (const char* name : {"a.m3u", "B.M3U8", "c.Pls"}) EXPECT_TRUE(isExternalPlaylist(name)) << name;
    for (const char* name : {"a.mp3", "m3u", "a.m3u.txt"}) EXPECT_FALSE(isExternalPlaylist(name)) << name;

    TempDir dir;
    const fs::path list = dir.path() / "list.m3u";
    { std::ofstream(list) << "song.flac\n"; }
    PlaylistEntries entries;
    // An empty returned text means success, and a relative entry resolves against the folder of
    // the list file itself.
    EXPECT_EQ(readExternalPlaylist(list, entries), "");
    EXPECT_EQ(entries.files, std::vector<fs::path>{dir.path() / "song.flac"});

    const fs::path huge = dir.path() / "huge.m3u";
    { std::ofstream(huge) << std::string(kMaxExternalPlaylistBytes + 1, '#'); }
    // A file only one byte over kMaxExternalPlaylistBytes already gives an error text, just as a
    // missing file does.
    EXPECT_NE(readExternalPlaylist(huge, entries), "");
    EXPECT_NE(readExternalPlaylist(dir.path() / "missing.pls", entries), "");
}
