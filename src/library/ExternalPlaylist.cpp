// Reading M3U, M3U8 and PLS lists opened from outside.
#include "library/ExternalPlaylist.h"

#include <algorithm>
#include <cctype>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 valid arguments to
// std::tolower.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Strips spaces and tabs at both ends but a carriage return only at the end, so lines of CRLF
// files match those of LF files.
std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// "File12=value" → value; anything else → nothing.
bool plsFileValue(std::string_view line, std::string_view& value) {
    const size_t equals = line.find('=');
    // The key needs at least one character after "file": in "File12=a.mp3" the equals sign sits at
    // 6 and the key "file12" passes, while "File=a.mp3" (equals at 4) is refused, as is "File1
    // =x", whose key ends in a space.
    if (equals == std::string_view::npos || equals <= 4) return false;
    const std::string key = lower(line.substr(0, equals));
    if (!key.starts_with("file") ||
        !std::all_of(key.begin() + 4, key.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return false;
    value = trimmed(line.substr(equals + 1));
    return true;
}

void addEntry(std::string_view entry, const fs::path& folder, PlaylistEntries& out) {
    if (entry.empty()) return;
    if (entry.find("://") != std::string_view::npos) {
        const std::string scheme = lower(entry.substr(0, entry.find("://")));
        if (scheme == "http" || scheme == "https") out.streams.emplace_back(entry);
        return;
    }
    const fs::path path(entry);
    // Relative entries are joined to the list's folder and normalised without touching the disk:
    // "../a.mp3" in "/m/lists" becomes "/m/a.mp3".
    out.files.push_back(path.is_absolute() ? path : (folder / path).lexically_normal());
}

}  // namespace

bool isExternalPlaylist(const fs::path& path) {
    const std::string ext = lower(path.extension().string());
    return ext == ".m3u" || ext == ".m3u8" || ext == ".pls";
}

PlaylistEntries parseExternalPlaylist(std::string_view text, const fs::path& folder) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
    PlaylistEntries out;
    bool pls = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline is still read, and the remaining text becomes empty.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) continue;
        // From a "[playlist]" line on, only FileN keys count; plain lines before it were already
        // taken as M3U entries.
        if (lower(line) == "[playlist]") {
            pls = true;
            continue;
        }
        if (pls) {
            if (std::string_view value; plsFileValue(line, value)) addEntry(value, folder, out);
        } else if (line.front() != '#') {
            addEntry(line, folder, out);
        }
    }
    return out;
}

std::string readExternalPlaylist(const fs::path& path, PlaylistEntries& entries) {
    std::string text;
    // On failure `entries` is left as it was.
    if (!readFileBounded(path, kMaxExternalPlaylistBytes, text)) return "Playlist nicht lesbar oder zu groß";
    entries = parseExternalPlaylist(text, path.parent_path());
    return {};
}
