// Sorting the opened paths into queue entries and stations.
#include "app/OpenedPaths.h"

#include "library/ExternalPlaylist.h"
#include "platform/Log.h"
#include "player/Decoder.h"

// Each path lands in one bucket, checked in this order: folder, playlist, supported audio file,
// otherwise unplayable; queue entries keep the order of `paths`.
OpenedPaths sortOpenedPaths(const std::vector<std::filesystem::path>& paths) {
    OpenedPaths opened;
    for (const std::filesystem::path& path : paths) {
        std::error_code error;
        // The error_code overload does not throw: a missing or unreadable path gives false and
        // falls through to the later checks.
        if (std::filesystem::is_directory(path, error)) {
            opened.queue.push_back(path);
        } else if (isExternalPlaylist(path)) {
            PlaylistEntries entries;
            // A non-empty reason means none of the playlist's entries are kept, and the whole
            // playlist counts as one unplayable path.
            if (const std::string reason = readExternalPlaylist(path, entries); !reason.empty()) {
                logWarn("Playlist {}: {}", path.string(), reason);
                ++opened.unplayable;
                continue;
            }
            opened.queue.insert(opened.queue.end(), entries.files.begin(), entries.files.end());
            opened.streams.insert(opened.streams.end(), entries.streams.begin(), entries.streams.end());
        } else if (isSupportedAudioFile(path) && std::filesystem::is_regular_file(path, error)) {
            opened.queue.push_back(path);
        } else {
            ++opened.unplayable;
        }
    }
    return opened;
}
