// One indexed music file: the tags needed for browsing, loudness values and play statistics.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct LibraryTrack {
    std::filesystem::path path;                     // absolute file path; the key (lists are sorted by it)
    std::string title, artist, album, albumArtist;  // UTF-8, from the tags
    std::string year;                               // four-digit year text
    std::string genre;
    int32_t trackNo = 0, trackTotal = 0, discNo = 0, discTotal = 0;  // 0 when the tags give none
    bool hasCover = false;                                           // the file carries an embedded picture
    double duration = 0;                                             // seconds
    float tagTrackGain = 0;                                          // dB, ReplayGain/R128 track gain
    bool hasTagTrackGain = false;
    float tagAlbumGain = 0;  // dB
    bool hasTagAlbumGain = false;
    int64_t mtime = 0;  // last-write time as the file system reports it; compared for equality only
    uint64_t size = 0;  // bytes
    double added = 0;   // seconds since 1970 UTC when the file entered the library
    int32_t playCount = 0;
    double lastPlayed = 0;   // seconds since 1970 UTC, 0 = never
    float measuredGain = 0;  // dB, from the background loudness measurement
    bool hasMeasuredGain = false;
};

using TrackList = std::vector<LibraryTrack>;
// An immutable, path-sorted list shared between threads; replaced as a whole, never edited.
using TrackSnapshot = std::shared_ptr<const TrackList>;

// Path order of the library (byte order of the native path string).
inline bool trackPathLess(const LibraryTrack& a, const LibraryTrack& b) {
    return a.path.native() < b.path.native();
}

// The record with this path in a path-sorted list, or null.
const LibraryTrack* findTrack(const TrackList& tracks, const std::filesystem::path& path);
