// Queue file and named playlists as M3U8 text, written through a temporary file and a rename.
#include "library/Playlists.h"

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// A 64 MiB limit on reading the queue file and playlists.
constexpr size_t kListFileLimit = size_t(64) << 20;

// u8string gives UTF-8 on every platform; the bytes are copied because a char8_t string does not
// convert to std::string.
std::string utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path fromUtf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// A display name or path must stay on its one line.
std::string oneLine(std::string_view text) {
    // A path holding LF or CR is written with spaces instead, so it does not load back as the same
    // path.
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

template <class Trim>
std::vector<fs::path> parseLines(std::string_view text, Trim trim) {
    std::vector<fs::path> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        line = trim(line);
        // Lines starting with '#', among them "#EXTM3U" and every "#EXTINF" line, and blank lines
        // are skipped; each other line becomes one path.
        if (line.empty() || line.front() == '#') continue;
        paths.push_back(fromUtf8(line));
    }
    return paths;
}

}  // namespace

std::string formatQueueFile(const std::vector<QueueFileEntry>& entries) {
    std::string out = "#EXTM3U\n";
    for (const QueueFileEntry& e : entries) {
        // "-1" marks an unknown duration; parseQueueFile skips this line, so display names are
        // written but never read back.
        out += "#EXTINF:-1,";
        out += oneLine(e.displayName);
        out += '\n';
        out += oneLine(utf8(e.path));
        out += '\n';
    }
    return out;
}

std::vector<fs::path> parseQueueFile(std::string_view text) {
    // The queue trims blanks on both sides of a line, so a path's leading or trailing spaces and
    // TABs are lost.
    return parseLines(text, [](std::string_view line) {
        constexpr std::string_view blanks = " \t\r\n";
        size_t first = line.find_first_not_of(blanks);
        if (first == std::string_view::npos) return std::string_view();
        size_t last = line.find_last_not_of(blanks);
        return line.substr(first, last - first + 1);
    });
}

std::string formatPlaylist(const std::vector<fs::path>& paths) {
    std::string out = "#EXTM3U\n";
    for (const fs::path& p : paths) {
        out += oneLine(utf8(p));
        out += '\n';
    }
    return out;
}

std::vector<fs::path> parsePlaylist(std::string_view text) {
    // Playlists trim only a trailing CR and spaces, keeping leading blanks and TABs.
    return parseLines(text, [](std::string_view line) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        return line;
    });
}

std::string sanitizeName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        auto byte = static_cast<unsigned char>(c);
        // The unsigned cast keeps UTF-8 bytes from 0x80 upward, which a signed char would see as
        // negative; only control bytes and the listed characters become '_'.
        if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    return out.empty() ? "Playlist" : out;
}

std::string saveQueueFile(const fs::path& dataDir, const std::vector<QueueFileEntry>& entries) {
    ensureFolder(dataDir);
    // Returns the text that writeFileAtomically returns.
    return writeFileAtomically(dataDir / kQueueFileName, formatQueueFile(entries));
}

std::vector<fs::path> loadQueueFile(const fs::path& dataDir, bool* exists) {
    std::string text;
    bool found = readFileBounded(dataDir / kQueueFileName, kListFileLimit, text);
    // exists may be null; when the read reports failure the result is an empty list.
    if (exists) *exists = found;
    return found ? parseQueueFile(text) : std::vector<fs::path>{};
}

fs::path playlistPath(const fs::path& dataDir, std::string_view name) {
    // Names that sanitize alike, such as "a/b" and "a:b", share the file "a_b.m3u8".
    return dataDir / kPlaylistFolderName / fromUtf8(sanitizeName(name) + ".m3u8");
}

std::vector<std::string> listPlaylists(const fs::path& dataDir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing playlist folder sets ec and yields an empty list.
    for (fs::directory_iterator it(dataDir / kPlaylistFolderName, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() != ".m3u8") continue;
        names.push_back(utf8(it->path().stem()));
    }
    // Names are sorted by byte order, not by locale.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<fs::path> loadPlaylist(const fs::path& dataDir, std::string_view name) {
    std::string text;
    if (!readFileBounded(playlistPath(dataDir, name), kListFileLimit, text)) return {};
    return parsePlaylist(text);
}

std::string savePlaylist(const fs::path& dataDir, std::string_view name, const std::vector<fs::path>& paths,
                         PlaylistWrite mode) {
    fs::path file = playlistPath(dataDir, name);
    std::error_code ec;
    // A create-only save returns this error text when the file already exists.
    if (mode == PlaylistWrite::CreateOnly && fs::exists(file, ec)) return "Playlist existiert bereits";
    ensureFolder(file.parent_path());
    return writeFileAtomically(file, formatPlaylist(paths));
}

bool renamePlaylist(const fs::path& dataDir, std::string_view oldName, std::string_view newName) {
    fs::path from = playlistPath(dataDir, oldName);
    fs::path to = playlistPath(dataDir, newName);
    std::error_code ec;
    // Refuses when both names map to the same file, the target exists or the source is missing;
    // the exists test keeps the rename from replacing another playlist.
    if (from == to || fs::exists(to, ec) || !fs::exists(from, ec)) return false;
    fs::rename(from, to, ec);
    return !ec;
}

bool deletePlaylist(const fs::path& dataDir, std::string_view name) {
    std::error_code ec;
    // False when nothing was removed, including a playlist that did not exist.
    return fs::remove(playlistPath(dataDir, name), ec) && !ec;
}
