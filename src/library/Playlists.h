// M3U8 lists of local tracks: the play queue's file "playlist.m3u8" and the named playlists in
// the folder "playlists". Text conversion is pure; the file functions replace files atomically.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kQueueFileName = "playlist.m3u8";
inline constexpr const char* kPlaylistFolderName = "playlists";

struct QueueFileEntry {
    std::string displayName;  // UTF-8; line breaks are written as spaces
    std::filesystem::path path;
};

// ---- pure text ----

// "#EXTM3U", then "#EXTINF:-1,<name>" and the path for every entry.
std::string formatQueueFile(const std::vector<QueueFileEntry>& entries);
// Paths of a queue file: lines trimmed of spaces, TABs, CR and LF at both ends; empty lines and
// "#" lines skipped.
std::vector<std::filesystem::path> parseQueueFile(std::string_view text);
// "#EXTM3U", then one path per line.
std::string formatPlaylist(const std::vector<std::filesystem::path>& paths);
// Paths of a named playlist: only trailing CR and spaces are removed.
std::vector<std::filesystem::path> parsePlaylist(std::string_view text);
// Bytes below 0x20 and < > : " / \ | ? * become "_"; trailing spaces and dots go; empty → "Playlist".
std::string sanitizeName(std::string_view name);

// ---- files below a data folder ----

// Replaces dataDir/"playlist.m3u8"; empty text on success, else the reason.
std::string saveQueueFile(const std::filesystem::path& dataDir, const std::vector<QueueFileEntry>& entries);
// The queue file's paths (empty when there is none); `exists` tells whether the file was there.
std::vector<std::filesystem::path> loadQueueFile(const std::filesystem::path& dataDir, bool* exists = nullptr);

std::filesystem::path playlistPath(const std::filesystem::path& dataDir, std::string_view name);
// Names (file names without ".m3u8") of the playlist folder, sorted by byte value.
std::vector<std::string> listPlaylists(const std::filesystem::path& dataDir);
std::vector<std::filesystem::path> loadPlaylist(const std::filesystem::path& dataDir, std::string_view name);

enum class PlaylistWrite {
    Replace,     // the caller means this playlist (adding or removing a track rewrites it)
    CreateOnly,  // a new playlist: refuse when one of that name exists
};
// Writes a playlist; empty text on success, else the reason ("Playlist existiert bereits" for
// CreateOnly onto an existing name).
std::string savePlaylist(const std::filesystem::path& dataDir, std::string_view name,
                         const std::vector<std::filesystem::path>& paths,
                         PlaylistWrite mode = PlaylistWrite::CreateOnly);
// Refuses (false) when a playlist of the new name exists or the old one does not.
bool renamePlaylist(const std::filesystem::path& dataDir, std::string_view oldName, std::string_view newName);
bool deletePlaylist(const std::filesystem::path& dataDir, std::string_view name);
