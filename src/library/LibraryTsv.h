// The text form of the library index ("library.tsv"): escaping, the "F", "T" and "G" lines, and
// parsing that skips whatever it does not understand. Pure: no file access.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/LibraryTrack.h"

inline constexpr std::string_view kLibraryHeader = "#Pulsoria-Library 2";

// Backslash, TAB, LF and CR become "\\", "\t", "\n", "\r".
std::string escapeField(std::string_view text);
// Reverses escapeField; a backslash before any other character yields that character, a
// trailing backslash stays.
std::string unescapeField(std::string_view text);

struct LibraryFile {
    std::vector<std::filesystem::path> folders;  // in file order
    TrackList tracks;                            // sorted by path, one record per path
};

std::string formatLibrary(const std::vector<std::filesystem::path>& folders, const TrackList& tracks);
// Reads the text. Without the current header every mtime becomes 0 so the next scan re-reads all
// tags while play statistics survive. The result is sorted by path; of repeated paths the last wins.
LibraryFile parseLibrary(std::string_view text);
