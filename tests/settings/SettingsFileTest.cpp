// Loading and saving "settings.ini" on a real disk: bounded reads, owner-only atomic replace, and
// failed saves that report false, keep the old file and log no credential.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "SettingsExpect.h"
#include "TempDir.h"
#include "platform/Log.h"
#include "settings/Settings.h"

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

unsigned fileMode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

Settings withCredentials() {
    Settings s;
    s.volume = 0.25f;
    s.remote_app_token = "APPTOKEN-4711";
    s.remote_phone_token = "PHONETOKEN-0815";
    s.remote_key = "E2EKEY-abcdefghijklmnopqrstuvwxyz";
    s.remote_token = "LANTOKEN-1234567";
    s.hue_user = "HUEUSER-secret";
    return s;
}

}  // namespace

TEST(SettingsFile, MissingFileGivesDefaults) {
    TempDir dir;
    expectSameSettings(loadSettings(dir.path() / "settings.ini"), Settings{});
    expectSameSettings(loadSettings(dir.path()), Settings{});  // a folder is no settings file
}

TEST(SettingsFile, LoadReadsWithoutNewlineTranslationAndClamps) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.ini";
    writeAll(file, "# Pulsoria Einstellungen\r\nrender_scale = 0.75\r\nband_count=300\r\nhue_bridge=bridge\r\n");
    Settings expected;
    expected.render_scale = 0.75f;
    expected.band_count = 256;
    expected.hue_bridge = "bridge";
    expectSameSettings(loadSettings(file), expected);
}

TEST(SettingsFile, OversizedFileGivesDefaultsAndAWarning) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.ini", log = dir.path() / "pulsoria.log";
    std::string text = "band_count=20\n";
    text.resize(kSettingsFileLimit + 1, '#');
    writeAll(file, text);
    ASSERT_TRUE(openLogFile(log));
    Settings loaded = loadSettings(file);
    closeLogFile();
    expectSameSettings(loaded, Settings{});
    EXPECT_NE(readAll(log).find("[warn] Einstellungsdatei ist zu groß"), std::string::npos) << readAll(log);

    text.resize(kSettingsFileLimit);  // exactly at the limit is still read
    writeAll(file, text);
    EXPECT_EQ(loadSettings(file).band_count, 20);
}

// Temporary files of an atomic save left in a folder ("*.tmp").
size_t temporaryFiles(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".tmp";
    return count;
}

// Lowers the largest file this process may write while it lives; a write beyond it fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

TEST(SettingsFile, SaveReplacesTheFileOwnerOnlyAndLoadsBack) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.ini", temp = dir.path() / "settings.ini.tmp";
    // Leftovers of an older version with wider rights must not widen the new file.
    writeAll(file, "volume=0.1\n");
    writeAll(temp, "half written");
    fs::permissions(file, fs::perms(0644));
    fs::permissions(temp, fs::perms(0666));

    const Settings saved = withCredentials();
    ASSERT_TRUE(saveSettings(saved, file));
    EXPECT_EQ(fileMode(file), 0600u);
    EXPECT_EQ(temporaryFiles(dir.path()), 1u) << "only the old leftover stays";
    EXPECT_EQ(readAll(file), formatSettings(saved));
    expectSameSettings(loadSettings(file), saved);

    // A fresh file is owner-only as well.
    const fs::path fresh = dir.path() / "fresh.ini";
    ASSERT_TRUE(saveSettings(Settings{}, fresh));
    EXPECT_EQ(fileMode(fresh), 0600u);
}

TEST(SettingsFile, FailedSaveReturnsFalseKeepsTheOldFileAndLogsNoCredential) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.ini", log = dir.path() / "pulsoria.log";
    const std::string oldText = formatSettings(Settings{});
    writeAll(file, oldText);

    {
        // The temporary file cannot be written: a file size limit stops it (permissions do not
        // stop root). The log opens afterwards: the limit would stop it too.
        FileSizeLimit limit(64);
        EXPECT_FALSE(saveSettings(withCredentials(), file));
    }
    EXPECT_EQ(readAll(file), oldText);
    EXPECT_EQ(temporaryFiles(dir.path()), 0u);  // no stray temporary file

    ASSERT_TRUE(openLogFile(log));

    // The rename fails: the target is a folder that is not empty.
    const fs::path blocked = dir.path() / "blocked.ini";
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(saveSettings(withCredentials(), blocked));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(temporaryFiles(dir.path()), 0u);
    closeLogFile();

    const std::string logText = readAll(log);
    EXPECT_NE(logText.find("[warn] Einstellungen konnten nicht gespeichert werden: Umbenennen fehlgeschlagen: "),
              std::string::npos)
        << logText;
    for (const char* secret : {"APPTOKEN", "PHONETOKEN", "E2EKEY", "LANTOKEN", "HUEUSER"}) {
        EXPECT_EQ(logText.find(secret), std::string::npos) << secret << " appears in the log";
    }

    // The next save succeeds once the way is clear again.
    EXPECT_TRUE(saveSettings(withCredentials(), file));
    expectSameSettings(loadSettings(file), withCredentials());
}
