// Files, folders and playlists handed to the program from outside (command line, a later start, a
// drop): what goes into the queue, which stations a playlist names, and how many paths hold
// nothing playable, so the skipped ones can be counted and reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

struct OpenedPaths {
    std::vector<std::filesystem::path> queue;  // files and folders; a playlist gives its local entries
    std::vector<std::string> streams;          // station addresses named by opened playlists
    size_t unplayable = 0;                     // paths that are no folder, playable file or readable playlist
};

// Sorts the opened paths; a playlist that cannot be read is logged and counted as unplayable.
OpenedPaths sortOpenedPaths(const std::vector<std::filesystem::path>& paths);
