// Music library and tags: the library index, playlists and everything read from or written into
// music files. Tag reading turns any playable file into a TrackTags record and finds its cover
// picture, by parsing the containers ourselves over bounded reads (no decoder involved).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct TrackTags {
    std::string title, artist, album, albumArtist;  // UTF-8, trimmed of space, TAB, CR, LF
    std::string year;                               // the first four-digit run of the date text, else empty
    std::string genre;                              // normalised ("(17)" and "17" become "Rock")
    int32_t trackNo = 0, trackTotal = 0, discNo = 0, discTotal = 0;  // 0 when absent
    bool hasCover = false;                                           // an embedded picture exists
    double duration = 0;  // seconds; 0 when it cannot be determined (never infinite or NaN)
    float trackGain = 0;  // dB, from ReplayGain or R128 tags
    bool hasTrackGain = false;
    float albumGain = 0;  // dB
    bool hasAlbumGain = false;
};

// Reads the tags of a file; a file that cannot be opened yields an empty record. Pure: safe
// from any thread.
TrackTags readTags(const std::filesystem::path& path);

// The bytes of the file's cover picture (JPEG or PNG): the embedded front cover, else the first
// embedded picture, else a picture file in the same folder ("cover", "folder", "front", ... with
// ".jpg", ".jpeg", ".png"). Empty when there is none.
std::string readCover(const std::filesystem::path& path);
