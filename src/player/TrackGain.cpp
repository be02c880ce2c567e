// The gain chosen for a track from tags, measurement and the library average.
#include "player/TrackGain.h"

#include <algorithm>
#include <cmath>

namespace {

// Mean over the tracks that have a gain (the tag's, else the measured one); false for none.
bool libraryMeanGain(const TrackList& tracks, double& mean) {
    double sum = 0;
    size_t count = 0;
    for (const LibraryTrack& t : tracks) {
        if (t.hasTagTrackGain)
            sum += t.tagTrackGain;
        else if (t.hasMeasuredGain)
            sum += t.measuredGain;
        else
            continue;
        ++count;
    }
    if (count == 0) return false;
    mean = sum / double(count);
    return true;
}

}  // namespace

float gainForTrack(const std::filesystem::path& path, const TrackTags& tags, const TrackList* tracks,
                   const NormalizeSettings& settings) {
    if (settings.mode == 0) return 0.0f;
    const LibraryTrack* track = tracks ? findTrack(*tracks, path) : nullptr;
    double base = kUnknownLibraryGainDb;
    double mean = 0;
    if (settings.mode == 2 && tags.hasAlbumGain)
        base = tags.albumGain;
    else if (tags.hasTrackGain)
        base = tags.trackGain;
    else if (track && track->hasMeasuredGain)
        base = track->measuredGain;
    else if (tags.hasAlbumGain)
        base = tags.albumGain;
    else if (tracks && libraryMeanGain(*tracks, mean))
        base = mean;
    const double result = base + (std::isfinite(settings.preampDb) ? settings.preampDb : 0.0);
    return float(std::clamp(std::isfinite(result) ? result : 0.0, -30.0, 6.0));
}
