// Data paths on Linux desktops: XDG base and user folders, portable mode beside the executable.
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace {

// Unset, empty and relative values all yield an empty path, so callers test only empty().
fs::path absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    fs::path path(value);
    return path.is_absolute() ? path : fs::path();  // XDG says relative values are invalid
}

// A missing or oversized file reads as empty, which selects the fallbacks.
std::string readSmallFile(const fs::path& path) {
    std::string text;
    readFileBounded(path, 65536, text);
    return text;
}

const PathEnvironment& processEnvironment() {
    // The environment is captured once, on first use; later changes to the variables or to
    // user-dirs.dirs are not seen.
    static const PathEnvironment env = currentPathEnvironment();  // immutable after first use
    return env;
}

}  // namespace

// Maps stripped keys to paths. With home /home/a, XDG_MUSIC_DIR="$HOME/Musik" becomes MUSIC →
// /home/a/Musik. Blank, comment, unquoted or relative lines are skipped, and a later line for the
// same key overwrites an earlier one.
std::map<std::string, fs::path> parseUserDirs(const std::string& text, const fs::path& home) {
    std::map<std::string, fs::path> dirs;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        std::string key = line.substr(start, eq - start);
        // Requiring more than 8 characters keeps the "XDG_" prefix and the "_DIR" suffix from
        // overlapping, so the stripped key is never empty.
        if (key.size() <= 8 || key.rfind("XDG_", 0) != 0 || key.substr(key.size() - 4) != "_DIR") continue;
        key = key.substr(4, key.size() - 8);
        std::string value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        fs::path path;
        // "$HOME/Videos" becomes home/"Videos". A bare "$HOME" becomes home itself and is then
        // dropped below.
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) continue;
            std::string rest = value.substr(5);
            if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            path = rest.empty() ? home : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            path = value;
        } else {
            continue;
        }
        // A user folder set to $HOME itself means "disabled" for that kind.
        if (path == home) continue;
        dirs[key] = path;
    }
    return dirs;
}

// Order: portable data beside the executable, then $XDG_DATA_HOME/Pulsoria, then
// $HOME/.local/share/Pulsoria, and as a last resort the temporary folder.
fs::path resolveDataDir(const PathEnvironment& env) {
    if (env.portable) return env.executableDir / "data";
    if (!env.xdgDataHome.empty()) return env.xdgDataHome / "Pulsoria";
    if (!env.home.empty()) return env.home / ".local" / "share" / "Pulsoria";
    return env.tempDir / "Pulsoria";
}

// A user-dirs entry wins; otherwise the English default under $HOME is used. A kind set to $HOME
// gets that default because parseUserDirs dropped it. Without HOME and without an entry, the
// result is empty.
fs::path resolveUserFolder(const PathEnvironment& env, UserFolder folder) {
    const char* key = folder == UserFolder::Videos ? "VIDEOS" : folder == UserFolder::Music ? "MUSIC" : "PICTURES";
    const auto dirs = parseUserDirs(env.userDirsText, env.home);
    if (auto it = dirs.find(key); it != dirs.end()) return it->second;
    if (env.home.empty()) return {};
    return env.home / (folder == UserFolder::Videos ? "Videos" : folder == UserFolder::Music ? "Music" : "Pictures");
}

// symlink_status counts a dangling symlink named portable.txt, as well as a file or folder. Errors
// read as not portable.
bool isPortableAt(const fs::path& executableDir) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(executableDir / "portable.txt", ec));
}

fs::path executablePath() {
    std::error_code ec;
    // When the link cannot be read, the path is empty. executableDir then becomes empty and
    // portable mode stays off.
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

PathEnvironment currentPathEnvironment() {
    PathEnvironment env;
    env.executableDir = executablePath().parent_path();
    env.portable = !env.executableDir.empty() && isPortableAt(env.executableDir);
    env.xdgDataHome = absoluteEnv("XDG_DATA_HOME");
    env.xdgConfigHome = absoluteEnv("XDG_CONFIG_HOME");
    env.home = absoluteEnv("HOME");
    std::error_code ec;
    env.tempDir = fs::temp_directory_path(ec);
    if (ec) env.tempDir = "/tmp";
    // user-dirs.dirs is looked for in $XDG_CONFIG_HOME, else $HOME/.config. With neither,
    // userDirsText stays empty and the default folders apply.
    fs::path configHome = !env.xdgConfigHome.empty() ? env.xdgConfigHome
                          : !env.home.empty()        ? env.home / ".config"
                                                     : fs::path();
    if (!configHome.empty()) env.userDirsText = readSmallFile(configHome / "user-dirs.dirs");
    return env;
}

// An existing directory is left as it is, mode included. So 0700 applies only to a folder created
// here, and only to its last component.
void ensureFolder(const fs::path& folder, bool privateFolder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    fs::create_directories(folder, ec);
    if (privateFolder && !ec) ::chmod(folder.c_str(), 0700);
}

bool isPortable() {
    return processEnvironment().portable;
}

fs::path dataDir() {
    fs::path dir = resolveDataDir(processEnvironment());
    ensureFolder(dir, true);
    return dir;
}

namespace {
// Without a resolvable user folder, the fallback lies inside the data folder: with no HOME and no
// entry, videoDir() gives dataDir()/Videos.
fs::path userSubfolder(UserFolder kind, const char* name, const char* fallbackName) {
    fs::path base = resolveUserFolder(processEnvironment(), kind);
    fs::path dir = base.empty() ? dataDir() / fallbackName : base / name;
    ensureFolder(dir);
    return dir;
}
}  // namespace

fs::path videoDir() {
    return userSubfolder(UserFolder::Videos, "Pulsoria", "Videos");
}
fs::path recordingsDir() {
    return userSubfolder(UserFolder::Music, "Pulsoria-Mitschnitte", "Mitschnitte");
}

fs::path screenshotDir() {
    fs::path base = resolveUserFolder(processEnvironment(), UserFolder::Pictures);
    // Screenshots without a Pictures folder go straight into the data folder, not a subfolder.
    if (base.empty()) return dataDir();
    fs::path dir = base / "Pulsoria";
    ensureFolder(dir);
    return dir;
}
