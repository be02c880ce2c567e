// "stations.tsv": the favourites and recently heard stations in the data folder, one TAB-separated
// line per station. The text conversions are pure; loading tells a missing file from one that
// cannot be read, so a damaged file is kept instead of being replaced by empty lists.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "radio/Station.h"

inline constexpr std::string_view kStationsFileHeader = "#Pulsoria-Stations 2";
inline constexpr size_t kStationsFileLimitBytes = 16u << 20;  // larger files are not read

// The whole file: the header line, one "S" line per favourite, one "R" line per recent station.
std::string formatStations(const StationLists& lists);
// Reads the file's text; broken lines, other schemes and repeated urls are skipped, the recent
// list is cut to 20. Never fails.
StationLists parseStations(std::string_view text);

struct StationsLoad {
    enum class Status { Loaded, Missing, Unreadable };
    Status status = Status::Missing;
    StationLists lists;  // empty unless Loaded
    std::string error;   // why an unreadable file could not be read (German)
};
// Reads "stations.tsv": Missing when there is no file, Unreadable for an I/O error, something
// other than a regular file or a file over 16 MiB.
StationsLoad loadStations(const std::filesystem::path& path);
// Replaces the file atomically (synced). Returns the error text, empty on success.
std::string saveStations(const StationLists& lists, const std::filesystem::path& path);
// Moves an unreadable file aside to path + ".unreadable" so a later save cannot replace it. An
// existing ".unreadable" file is never overwritten. Returns the error text, empty on success.
std::string keepUnreadableStations(const std::filesystem::path& path);
