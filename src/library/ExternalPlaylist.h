// Playlists opened from outside like music files (M3U, M3U8, PLS): their local entries, relative
// ones taken against the list's own folder, and the stream addresses they name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Largest playlist file read; a larger one is refused unread.
inline constexpr size_t kMaxExternalPlaylistBytes = 4u << 20;

// True for ".m3u", ".m3u8" and ".pls", compared after lower-casing.
bool isExternalPlaylist(const std::filesystem::path& path);

struct PlaylistEntries {
    std::vector<std::filesystem::path> files;  // in list order
    std::vector<std::string> streams;          // http:// and https:// addresses, in list order
};

// Entries of M3U lines (comments "#…" and empty lines skipped) or, after a "[playlist]" line,
// of PLS "FileN=" keys. Other addresses (ftp://, file://, …) are skipped.
PlaylistEntries parseExternalPlaylist(std::string_view text, const std::filesystem::path& folder);

// Reads and parses a playlist file; empty text on success, else the reason (German).
std::string readExternalPlaylist(const std::filesystem::path& path, PlaylistEntries& entries);
