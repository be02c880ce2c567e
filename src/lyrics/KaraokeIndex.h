// The karaoke index: which library tracks have synced lyrics, when they were checked and whether
// the online service was asked; kept in "karaoke.txt" (header line, then one line of four
// TAB-separated fields per track, in path order). Pure code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kKaraokeFileName = "karaoke.txt";
inline constexpr std::string_view kKaraokeHeader = "#Pulsoria-Karaoke 1";
inline constexpr double kRecheckSeconds = 2592000.0;  // an unsynced track is asked online again after 30 days

struct KaraokeEntry {
    bool synced = false;         // "S": the track has synced lyrics; "N": it has not
    bool checkedOnline = false;  // the online service was asked at least once
    int64_t checkedAt = 0;       // seconds since 1970 UTC of the last check
};

// Keyed by the music file's path as the native (UTF-8) string, so the file is written in byte order.
using KaraokeIndex = std::map<std::string, KaraokeEntry>;

// The entries of a "karaoke.txt"; empty when the header is missing (a foreign file). Fields are
// split at the first three TABs, so a TAB inside a path survives; malformed lines are skipped;
// a CR before the LF is ignored.
std::optional<KaraokeIndex> parseKaraokeIndex(std::string_view text);

// The file text in map order. Paths holding a CR or LF are left out: they would forge a line.
std::string formatKaraokeIndex(const KaraokeIndex& index);

// Whether the checker has to look at a track: it has no entry, or it has no synced lyrics, online
// lookups are allowed and the service was never asked or was asked more than 30 days ago (or
// the date lies in the future, after a clock change).
bool needsKaraokeCheck(const KaraokeEntry* entry, bool allowOnline, double now);
