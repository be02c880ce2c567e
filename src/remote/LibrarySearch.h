// The library search behind the guests' wishes: free-text search with weighted fields and
// word-order-free matching, an artist's and an album's tracks, and the artist and album lists
// for browsing. Works on an immutable library snapshot without the library's lock; results are
// track indices into that snapshot.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/LibraryTrack.h"
#include "remote/SearchFold.h"

// Which tracks take part (the karaoke-only rule); empty: every track.
using TrackFilter = std::function<bool(const LibraryTrack&)>;

struct ArtistEntry {
    std::string name;                  // artist text of the first track met
    int32_t count = 0;                 // tracks
    std::optional<size_t> coverTrack;  // first track with a cover
};

struct AlbumEntry {
    std::string name, by;  // of the first track met; "by" = album artist, else artist
    std::string year;      // first non-empty year among its tracks
    int32_t count = 0;
    std::optional<size_t> coverTrack;
};

inline constexpr size_t kSearchQueryMaxChars = 100;
inline constexpr size_t kSearchQueryMaxWords = 10;

// The folded forms of every track's fields, made once per snapshot and then shared by requests.
class LibrarySearch {
public:
    explicit LibrarySearch(TrackSnapshot tracks);

    const TrackList& tracks() const { return *tracks_; }
    const TrackSnapshot& snapshot() const { return tracks_; }

    // Up to 60 tracks, best first. The query is cut to 100 characters and 10 words.
    std::vector<size_t> searchTracks(std::string_view query, const TrackFilter& filter) const;
    struct Hit {
        size_t index = 0;
        int score = 0;
    };
    // The same with each hit's score.
    std::vector<Hit> scoredSearch(std::string_view query, const TrackFilter& filter) const;
    // Up to 200 tracks of the artist (as artist or album artist), by album, disc, track, title.
    std::vector<size_t> artistTracks(std::string_view artist, const TrackFilter& filter) const;
    // Up to 200 tracks of the album (of the artist when given), by disc, track, title.
    std::vector<size_t> albumTracks(std::string_view album, std::string_view artist, const TrackFilter& filter) const;
    // Up to 60 artists with the most tracks, ordered by name.
    std::vector<ArtistEntry> artistList(const TrackFilter& filter) const;
    // With an artist: up to 100 of its albums by year; without: the 40 largest albums.
    std::vector<AlbumEntry> albumList(std::string_view artist, const TrackFilter& filter) const;

private:
    struct Folded {
        FoldedField title, artist, albumArtist, album, genre;
        std::string by;  // folded album artist, else artist
    };
    bool passes(const TrackFilter& filter, size_t index) const { return !filter || filter((*tracks_)[index]); }
    bool hasArtist(size_t index, const std::string& foldedArtist) const;

    TrackSnapshot tracks_;
    std::vector<Folded> folded_;
};

// The title shown for a track: the title tag, or the file name without folder and extension.
std::string displayTitle(const LibraryTrack& track);
