// Scoring, ordering and grouping of the phone's library search.
#include "remote/LibrarySearch.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Caps applied after sorting: free-text hits, an artist's or album's tracks, artists, one artist's
// albums, and albums overall.
constexpr size_t kSearchResults = 60;
constexpr size_t kTrackListResults = 200;
constexpr size_t kArtistResults = 60;
constexpr size_t kAlbumsOfArtist = 100;
constexpr size_t kAlbumsOverall = 40;

// Best occurrence of `word` in `form`: g at a word start, else g / 2; 0 when absent.
int occurrenceScore(const std::string& form, const std::string& word, int weight) {
    // Walks every occurrence and keeps the best. For weight 30, "sun" in "the sun" starts after a
    // space and scores 30, while in "tsunami" it scores 15. The loop stops early once the full
    // weight is reached.
    int best = 0;
    for (size_t at = form.find(word); at != std::string::npos; at = form.find(word, at + 1)) {
        const int score = at == 0 || form[at - 1] == ' ' ? weight : weight / 2;
        best = std::max(best, score);
        if (best == weight) break;
    }
    return best;
}

int fieldScore(const FoldedField& field, const std::string& word, int weight) {
    // The plain and umlaut forms are both tried and the higher score wins. The compact form is
    // tried only when neither matched, and there it scores a third: 10 for weight 30.
    const int best = std::max(occurrenceScore(field.plain, word, weight), occurrenceScore(field.umlaut, word, weight));
    if (best > 0) return best;
    return field.compact.find(word) != std::string::npos ? weight / 3 : 0;
}

// Cut to `maxChars` code points without splitting one.
std::string_view firstCharacters(std::string_view text, size_t maxChars) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls on the lead byte
        // of the code point after the limit. With maxChars 2, "aéb" is cut before "b", giving
        // "aé".
        if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == maxChars) return text.substr(0, i);
    }
    return text;
}

}  // namespace

std::string displayTitle(const LibraryTrack& track) {
    return track.title.empty() ? track.path.stem().string() : track.title;
}

// A null snapshot becomes an empty list, so tracks_ is never null. folded_ runs parallel to
// tracks_: entry i belongs to track i.
LibrarySearch::LibrarySearch(TrackSnapshot tracks)
    : tracks_(tracks ? std::move(tracks) : std::make_shared<TrackList>()) {
    folded_.reserve(tracks_->size());
    for (const LibraryTrack& track : *tracks_) {
        Folded f;
        f.title = foldField(displayTitle(track));
        f.artist = foldField(track.artist);
        f.albumArtist = foldField(track.albumArtist);
        f.album = foldField(track.album);
        f.genre = foldField(track.genre);
        // Same rule as AlbumEntry::by: the album artist when set, else the artist.
        f.by = track.albumArtist.empty() ? f.artist.plain : f.albumArtist.plain;
        folded_.push_back(std::move(f));
    }
}

bool LibrarySearch::hasArtist(size_t index, const std::string& foldedArtist) const {
    return folded_[index].artist.plain == foldedArtist || folded_[index].albumArtist.plain == foldedArtist;
}

std::vector<size_t> LibrarySearch::searchTracks(std::string_view query, const TrackFilter& filter) const {
    std::vector<size_t> out;
    for (const Hit& hit : scoredSearch(query, filter)) out.push_back(hit.index);
    return out;
}

std::vector<LibrarySearch::Hit> LibrarySearch::scoredSearch(std::string_view query, const TrackFilter& filter) const {
    // The raw query is cut before folding, so the character limit counts input characters.
    const std::string foldedQuery = foldSearchText(firstCharacters(query, kSearchQueryMaxChars), 0);
    std::vector<std::string> words;
    // Splits at single spaces and stops after kSearchQueryMaxWords words; any words past the limit
    // are ignored.
    for (size_t start = 0; start < foldedQuery.size() && words.size() < kSearchQueryMaxWords;) {
        const size_t end = std::min(foldedQuery.find(' ', start), foldedQuery.size());
        words.emplace_back(foldedQuery.substr(start, end - start));
        start = end + 1;
    }
    if (words.empty()) return {};
    std::string joined;
    // Rebuilds the query from the kept words, joined by single spaces, for the whole-query bonuses
    // below.
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;

    std::vector<Hit> hits;
    for (size_t i = 0; i < folded_.size(); ++i) {
        if (!passes(filter, i)) continue;
        const Folded& f = folded_[i];
        int total = 0;
        bool all = true;
        // Every word must match at least one field, in any order; each word adds the weight of its
        // best field. For "abba waterloo", a title that starts with "waterloo" gives 30 and an
        // artist "abba" gives 24, totalling 54.
        for (const std::string& word : words) {
            const int score = std::max({fieldScore(f.title, word, 30), fieldScore(f.artist, word, 24),
                                        fieldScore(f.albumArtist, word, 20), fieldScore(f.album, word, 12),
                                        fieldScore(f.genre, word, 6)});
            if (score == 0) {
                all = false;
                break;
            }
            total += score;
        }
        if (!all) continue;
        // Bonuses for the whole query: an exact title adds 60, a title prefix adds 25, and an
        // exact artist or album artist adds 30. The artist bonus can add to a title bonus.
        if (f.title.plain == joined)
            total += 60;
        else if (f.title.plain.starts_with(joined))
            total += 25;
        if (f.artist.plain == joined || f.albumArtist.plain == joined) total += 30;
        hits.push_back({i, total});
    }
    const TrackList& list = *tracks_;
    // Equal scores are ordered by "by", album, disc, track and title, so tied hits come out in
    // album order.
    std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
        if (a.score != b.score) return a.score > b.score;
        const Folded& fa = folded_[a.index];
        const Folded& fb = folded_[b.index];
        const LibraryTrack& ta = list[a.index];
        const LibraryTrack& tb = list[b.index];
        return std::tie(fa.by, fa.album.plain, ta.discNo, ta.trackNo, fa.title.plain) <
               std::tie(fb.by, fb.album.plain, tb.discNo, tb.trackNo, fb.title.plain);
    });
    // Cut to 60 only after sorting, so the best hits survive.
    if (hits.size() > kSearchResults) hits.resize(kSearchResults);
    return hits;
}

std::vector<size_t> LibrarySearch::artistTracks(std::string_view artist, const TrackFilter& filter) const {
    // Exact comparison of folded forms: the artist must equal a track's artist or album artist,
    // not just contain it.
    const std::string wanted = foldSearchText(artist, 0);
    std::vector<size_t> out;
    for (size_t i = 0; i < folded_.size(); ++i)
        if (passes(filter, i) && hasArtist(i, wanted)) out.push_back(i);
    const TrackList& list = *tracks_;
    std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) {
        return std::tie(folded_[a].album.plain, list[a].discNo, list[a].trackNo, folded_[a].title.plain) <
               std::tie(folded_[b].album.plain, list[b].discNo, list[b].trackNo, folded_[b].title.plain);
    });
    // Cut after sorting, so the first 200 tracks in album order are kept.
    if (out.size() > kTrackListResults) out.resize(kTrackListResults);
    return out;
}

std::vector<size_t> LibrarySearch::albumTracks(std::string_view album, std::string_view artist,
                                               const TrackFilter& filter) const {
    const std::string wantedAlbum = foldSearchText(album, 0);
    const std::string wantedArtist = foldSearchText(artist, 0);
    std::vector<size_t> out;
    for (size_t i = 0; i < folded_.size(); ++i)
        if (passes(filter, i) && folded_[i].album.plain == wantedAlbum &&
            (artist.empty() || hasArtist(i, wantedArtist)))
            out.push_back(i);
    const TrackList& list = *tracks_;
    std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) {
        return std::tie(list[a].discNo, list[a].trackNo, folded_[a].title.plain) <
               std::tie(list[b].discNo, list[b].trackNo, folded_[b].title.plain);
    });
    if (out.size() > kTrackListResults) out.resize(kTrackListResults);
    return out;
}

std::vector<ArtistEntry> LibrarySearch::artistList(const TrackFilter& filter) const {
    // Keyed by the folded name, so spelling variants that fold alike share one entry, which shows
    // the first spelling met.
    std::map<std::string, ArtistEntry> groups;  // by folded name
    for (size_t i = 0; i < folded_.size(); ++i) {
        const LibraryTrack& track = (*tracks_)[i];
        if (track.artist.empty() || !passes(filter, i)) continue;
        ArtistEntry& entry = groups[folded_[i].artist.plain];
        if (entry.count++ == 0) entry.name = track.artist;
        // Remembers the first track with a cover.
        if (track.hasCover && !entry.coverTrack) entry.coverTrack = i;
    }
    std::vector<std::pair<std::string, ArtistEntry>> ordered(groups.begin(), groups.end());
    // Sorts by track count, largest first; ties keep map order, which is folded-name order. The
    // top 60 are then put back in name order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
    if (ordered.size() > kArtistResults) ordered.resize(kArtistResults);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ArtistEntry> out;
    for (auto& [key, entry] : ordered) out.push_back(std::move(entry));
    return out;
}

std::vector<AlbumEntry> LibrarySearch::albumList(std::string_view artist, const TrackFilter& filter) const {
    const std::string wantedArtist = foldSearchText(artist, 0);
    // The key joins album and "by" with "|", so albums with the same name by different artists
    // stay separate.
    std::map<std::string, AlbumEntry> groups;  // folded album + "|" + folded "by"
    for (size_t i = 0; i < folded_.size(); ++i) {
        const LibraryTrack& track = (*tracks_)[i];
        if (track.album.empty() || !passes(filter, i) || (!artist.empty() && !hasArtist(i, wantedArtist))) continue;
        AlbumEntry& entry = groups[folded_[i].album.plain + "|" + folded_[i].by];
        if (entry.count++ == 0) {
            entry.name = track.album;
            entry.by = track.albumArtist.empty() ? track.artist : track.albumArtist;
        }
        // Fills the year from the first track that has one, even when earlier tracks had none.
        if (entry.year.empty()) entry.year = track.year;
        if (track.hasCover && !entry.coverTrack) entry.coverTrack = i;
    }
    std::vector<AlbumEntry> out;
    for (auto& [key, entry] : groups) out.push_back(std::move(entry));
    if (!artist.empty()) {
        std::stable_sort(out.begin(), out.end(), [](const AlbumEntry& a, const AlbumEntry& b) {
            // Albums without a year go last; years otherwise compare as strings.
            if (a.year.empty() != b.year.empty()) return b.year.empty();
            return a.year < b.year;
        });
        if (out.size() > kAlbumsOfArtist) out.resize(kAlbumsOfArtist);
    } else {
        // Without an artist, the largest albums come first; ties keep album-key order.
        std::stable_sort(out.begin(), out.end(),
                         [](const AlbumEntry& a, const AlbumEntry& b) { return a.count > b.count; });
        if (out.size() > kAlbumsOverall) out.resize(kAlbumsOverall);
    }
    return out;
}
