// Loudness matching: the gain in dB a local track plays with, chosen from its tags, the library's
// own measurement or the library's average.
#pragma once

#include <filesystem>

#include "library/LibraryTrack.h"
#include "library/Tags.h"

inline constexpr float kUnknownLibraryGainDb = -6.0f;  // when no track of the library has a gain

struct NormalizeSettings {
    int mode = 1;        // 0 off, 1 per track, 2 per album
    float preampDb = 0;  // added to every gain, −6…+6
};

// 0 when off; else the first of: album gain (album mode), track gain, measured gain, album gain,
// the library's mean gain, −6 dB; plus the pre-amp, clamped to −30…+6 dB. `tracks` is the
// path-sorted library snapshot (may be null).
float gainForTrack(const std::filesystem::path& path, const TrackTags& tags, const TrackList* tracks,
                   const NormalizeSettings& settings);
