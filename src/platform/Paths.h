// Where Pulsoria keeps its files: the data folder (per user, or beside the executable in portable
// mode) and the folders for videos, recordings and screenshots. Every folder function creates the
// folder it returns (ignoring failures: the caller's later file operation reports them).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

// What the folder rules depend on, gathered once from the process environment.
struct PathEnvironment {
    fs::path executableDir;    // folder of the running executable
    bool portable = false;     // "portable.txt" (file or folder) beside the executable
    fs::path xdgDataHome;      // $XDG_DATA_HOME, empty when unset or relative
    fs::path xdgConfigHome;    // $XDG_CONFIG_HOME, empty when unset or relative
    fs::path home;             // $HOME, empty when unset
    fs::path tempDir;          // the system's temporary folder
    std::string userDirsText;  // contents of user-dirs.dirs, empty when missing
};

enum class UserFolder { Videos, Music, Pictures };

// ---- pure rules (no file system access) ----

// Parses user-dirs.dirs lines such as XDG_MUSIC_DIR="$HOME/Musik"; keys without "XDG_" and "_DIR".
std::map<std::string, fs::path> parseUserDirs(const std::string& text, const fs::path& home);
fs::path resolveDataDir(const PathEnvironment& env);
// The user's Videos/Music/Pictures folder, or empty when it cannot be resolved.
fs::path resolveUserFolder(const PathEnvironment& env, UserFolder folder);

// ---- this process ----

bool isPortableAt(const fs::path& executableDir);
PathEnvironment currentPathEnvironment();
fs::path executablePath();  // /proc/self/exe

bool isPortable();
fs::path dataDir();        // created with mode 0700
fs::path videoDir();       // Videos/Pulsoria, else data/Videos
fs::path recordingsDir();  // Music/Pulsoria-Mitschnitte, else data/Mitschnitte
fs::path screenshotDir();  // Pictures/Pulsoria, else the data folder

// Creates the folder and its parents (owner-only when `privateFolder`); errors are ignored.
void ensureFolder(const fs::path& folder, bool privateFolder = false);
