// The walk behind a library scan: every playable file below the music folders becomes a record,
// reusing the previous record of a file whose size and modification time did not change.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "library/LibraryTrack.h"
#include "library/Tags.h"

using PlayableTest = std::function<bool(const std::filesystem::path&)>;
using TagReader = std::function<TrackTags(const std::filesystem::path&)>;

struct ScanInput {
    std::vector<std::filesystem::path> folders;  // music folders, in the order added
    TrackSnapshot previous;                      // the index before the scan (may be null)
    PlayableTest isPlayable;                     // the decoders' extension test
    TagReader readTags;                          // opens a file; called only for new or changed files
    double now = 0;                              // seconds since 1970 UTC, the "added" date of new files
};

struct ScanResult {
    TrackList tracks;                                       // sorted by path, one record per path
    std::vector<std::filesystem::path> unreachableFolders;  // roots that could not be opened
};

// Walks the folders recursively, following folder links but never into a folder already walked
// (a link loop or a folder listed twice is indexed once). A root that cannot be opened (an
// unmounted disk) keeps its previous records. Never throws; returns nothing when stopped.
std::optional<ScanResult> scanMusicFolders(const ScanInput& input, std::stop_token stop,
                                           std::atomic<int32_t>* scannedCount = nullptr);

// Builds a record from the tags, size and modification time of a file.
LibraryTrack trackFromTags(const std::filesystem::path& path, const TrackTags& tags, uint64_t size, int64_t mtime);
