// Folder rules: portable beside the executable, XDG data home, user folders and their fallbacks.
#include <fstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/Paths.h"

namespace {
// Fixed executable folder, home and temporary folder, so each case changes only the fields it
// names.
PathEnvironment baseEnvironment() {
    PathEnvironment env;
    env.executableDir = "/opt/pulsoria";
    env.home = "/home/anna";
    env.tempDir = "/tmp";
    return env;
}
}  // namespace

// Precedence, as the cases check it: portable gives executableDir/data; otherwise a non-empty
// XDG_DATA_HOME gets "Pulsoria" appended; otherwise home/.local/share/Pulsoria; an empty home
// falls back to tempDir/Pulsoria.
TEST(Paths, DataFolderRules) {
    struct Case {
        const char* name;
        bool portable;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"portable wins", true, "/x/data", "/home/anna", "/opt/pulsoria/data"},
        {"XDG_DATA_HOME", false, "/x/data", "/home/anna", "/x/data/Pulsoria"},
        {"default under home", false, "", "/home/anna", "/home/anna/.local/share/Pulsoria"},
        {"no home: temporary folder", false, "", "", "/tmp/Pulsoria"},
    };
    for (const Case& c : cases) {
        PathEnvironment env = baseEnvironment();
        env.portable = c.portable;
        env.xdgDataHome = c.xdgDataHome;
        env.home = c.home;
        EXPECT_EQ(resolveDataDir(env), fs::path(c.expected)) << c.name;
    }
}

TEST(Paths, UserFoldersFromUserDirsFile) {
    PathEnvironment env = baseEnvironment();
    // The text shows the parsing rules: "#" lines are skipped, $HOME is replaced by env.home, and
    // a trailing "\r" is dropped from a line.
    env.userDirsText =
        "# comment\n"
        "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
        "XDG_PICTURES_DIR=\"/data/Bilder\"\r\n"
        "XDG_VIDEOS_DIR=\"$HOME/\"\n";  // set to home itself: disabled, so the default applies
    EXPECT_EQ(resolveUserFolder(env, UserFolder::Music), fs::path("/home/anna/Musik"));
    EXPECT_EQ(resolveUserFolder(env, UserFolder::Pictures), fs::path("/data/Bilder"));
    EXPECT_EQ(resolveUserFolder(env, UserFolder::Videos), fs::path("/home/anna/Videos"));
    // With neither home nor user-dirs text there is nothing to fall back on, and the result is an
    // empty path.
    env.home.clear();
    env.userDirsText.clear();
    EXPECT_TRUE(resolveUserFolder(env, UserFolder::Pictures).empty());
}

// isPortableAt accepts portable.txt as a folder or as an empty file.
TEST(Paths, PortableMarkerMayBeAFileOrAFolder) {
    TempDir dir;
    EXPECT_FALSE(isPortableAt(dir.path()));
    fs::create_directory(dir.path() / "portable.txt");
    EXPECT_TRUE(isPortableAt(dir.path()));
    fs::remove(dir.path() / "portable.txt");
    std::ofstream(dir.path() / "portable.txt") << "";
    EXPECT_TRUE(isPortableAt(dir.path()));
}

TEST(Paths, EnsureFolderCreatesPrivateParents) {
    TempDir dir;
    const fs::path deep = dir.path() / "a" / "b" / "data";
    ensureFolder(deep, true);
    ASSERT_TRUE(fs::is_directory(deep));
    // Only the final folder's mode is checked: rwx for the owner and nothing for anyone else.
    EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
}
