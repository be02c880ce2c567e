// Video file names: characters a file name cannot hold, the fallback name, the format suffix, the
// cut on a character boundary and the numbering of taken names.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "export/VideoName.h"

namespace {

struct NameCase {
    std::string artist, title;
    int format;
    std::string stem;
};

TEST(VideoName, StemFromTagsAndFormat) {
    const NameCase cases[] = {
        {"AC/DC", "Who: Made? Who*", 0, "AC_DC - Who_ Made_ Who_ (Quadrat)"},
        {"", "a<b>c\"d|e\\f", 1, "a_b_c_d_e_f (Hochformat)"},
        {"Band", "Tab\tNew\nline\x1f", 2, "Band - Tab_New_line_ (Querformat)"},
        {"", "Rock'n'Roll (Live) [2001], #1 & more! 9%", 0, "Rock'n'Roll (Live) [2001], #1 & more! 9% (Quadrat)"},
        {"Sigur Rós", "Straße – Ünïcödé ♫", 0, "Sigur Rós - Straße – Ünïcödé ♫ (Quadrat)"},
        {"", "", 1, "Pulsoria (Hochformat)"},
        {"", "x", -3, "x (Quadrat)"},
        {"", "x", 7, "x (Querformat)"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(videoBaseName(c.artist, c.title) + videoFormatSuffix(c.format), c.stem) << c.title;
}

TEST(VideoName, LongNamesAreCutOnACharacterBoundary) {
    // 199 one-byte letters, then "ä" (two bytes) across the 200-byte limit: the "ä" goes whole.
    std::string title(199, 'a');
    while (title.size() < 400) title += "ä";
    const std::string cut = videoBaseName("", title);
    EXPECT_EQ(cut, std::string(199, 'a'));
    // Three-byte characters that end exactly on the limit stay.
    std::string euros;
    for (int i = 0; i < 66; ++i) euros += "€";
    euros += "ab";  // 200 bytes
    EXPECT_EQ(videoBaseName("", euros + std::string(200, 'z')), euros);
    // The artist counts towards the limit.
    EXPECT_EQ(videoBaseName(std::string(150, 'b'), std::string(100, 'c')),
              std::string(150, 'b') + " - " + std::string(47, 'c'));
}

TEST(VideoName, TakenNamesGetTheNextNumber) {
    VideoFileName name{"/videos", "Song (Quadrat)", 1};
    EXPECT_EQ(name.path(), "/videos/Song (Quadrat).mp4");
    std::set<std::filesystem::path> taken;
    auto isTaken = [&](const std::filesystem::path& p) { return taken.count(p) > 0; };

    EXPECT_EQ(firstFreeVideoName(name, isTaken)->path(), "/videos/Song (Quadrat).mp4");
    taken.insert("/videos/Song (Quadrat).mp4");
    EXPECT_EQ(firstFreeVideoName(name, isTaken)->path(), "/videos/Song (Quadrat) 2.mp4");
    taken.insert("/videos/Song (Quadrat) 2.mp4");
    taken.insert("/videos/Song (Quadrat) 3.mp4");
    EXPECT_EQ(firstFreeVideoName(name, isTaken)->number, 4);

    for (int n = 2; n <= 99; ++n) taken.insert("/videos/Song (Quadrat) " + std::to_string(n) + ".mp4");
    EXPECT_FALSE(firstFreeVideoName(name, isTaken).has_value());
}

}  // namespace
