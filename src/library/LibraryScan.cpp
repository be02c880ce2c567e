// Recursive scan of the music folders with reuse of unchanged records.
#include "library/LibraryScan.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {

// Tests by byte prefix on the native strings, adding a '/' to the folder unless it already ends in
// one, so "/m/a" does not contain "/m/ab/x.mp3"; the strict size test keeps the folder from
// counting as below itself. Example: "/m/a/x.mp3" against "/m/a" compares the prefix "/m/a/" (5
// bytes) of an 11-byte path and returns true.
bool isBelow(const fs::path& file, const fs::path& folder) {
    const std::string& f = file.native();
    std::string root = folder.native();
    if (!root.empty() && root.back() != '/') root += '/';
    return f.size() > root.size() && f.compare(0, root.size(), root) == 0;
}

class Walker {
public:
    // Indexes the previous records by native path text; the stored pointers and input_ refer into
    // the caller's ScanInput, so it must outlive the walker.
    Walker(const ScanInput& input, std::stop_token stop, std::atomic<int32_t>* counter)
        : input_(input), stop_(std::move(stop)), counter_(counter) {
        if (input.previous)
            for (const LibraryTrack& t : *input.previous) previous_.emplace(t.path.native(), &t);
    }

    // False when the root could not be opened.
    bool walkRoot(const fs::path& root) {
        std::error_code ec;
        // Opens the root only to learn whether it is reachable; a failure here lets the caller
        // keep the root's old records.
        fs::directory_iterator probe(root, ec);
        if (ec) return false;
        pending_.push_back(root);
        // pending_ is a LIFO stack, so the walk is depth first; a stop leaves folders on it, and
        // the caller then discards the whole result through stopped().
        while (!pending_.empty() && !stop_.stop_requested()) {
            fs::path folder = std::move(pending_.back());
            pending_.pop_back();
            walkFolder(folder);
        }
        return true;
    }

    bool stopped() const { return stop_.stop_requested(); }
    TrackList takeTracks() { return std::move(tracks_); }

private:
    void walkFolder(const fs::path& folder) {
        std::error_code ec;
        // The canonical path gives each real folder one identity, so a link loop or a root listed
        // twice ends here; a folder whose canonical path fails is skipped.
        fs::path identity = fs::canonical(folder, ec);
        if (ec || !walkedFolders_.insert(identity.native()).second) return;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        if (ec) return;
        // increment(ec) ends the loop on an error, keeping the files listed before it.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (stop_.stop_requested()) return;
            const fs::directory_entry& entry = *it;
            std::error_code typeError;
            // An error from is_directory yields false, so such an entry falls through to the file
            // tests.
            if (entry.is_directory(typeError)) {  // follows links; loops end at walkedFolders_
                pending_.push_back(entry.path());
                continue;
            }
            // The playable test runs first; is_regular_file follows links, so a link to a file is
            // indexed under the link's path.
            if (!input_.isPlayable(entry.path()) || !entry.is_regular_file(typeError)) continue;
            addFile(entry);
        }
    }

    void addFile(const fs::directory_entry& entry) {
        const fs::path& path = entry.path();
        // Keeps the one-record-per-path promise of ScanResult.
        if (!seenFiles_.insert(path.native()).second) return;
        std::error_code ec;
        // A file whose size or mtime cannot be read is left out of this scan and not counted.
        uint64_t size = entry.file_size(ec);
        if (ec) return;
        int64_t mtime = entry.last_write_time(ec).time_since_epoch().count();
        if (ec) return;
        auto old = previous_.find(path.native());
        const LibraryTrack* before = old == previous_.end() ? nullptr : old->second;
        if (before && before->size == size && before->mtime == mtime) {
            tracks_.push_back(*before);
        } else {
            TrackTags tags;
            // A tag reader that throws still yields a record with empty tags; its size and mtime
            // are stored, so later scans reuse it until the file changes.
            try {
                tags = input_.readTags(path);
            } catch (const std::exception& e) {
                logWarn("Bibliothek: Tags von {} nicht lesbar: {}", path.string(), e.what());
            }
            LibraryTrack track = trackFromTags(path, tags, size, mtime);
            // A changed file keeps its library history (added date, plays, last play, measured
            // gain); only a new path gets the scan's time as its added date.
            if (before) {
                track.added = before->added;
                track.playCount = before->playCount;
                track.lastPlayed = before->lastPlayed;
                track.measuredGain = before->measuredGain;
                track.hasMeasuredGain = before->hasMeasuredGain;
            } else {
                track.added = input_.now;
            }
            tracks_.push_back(std::move(track));
        }
        // Counts reused and re-read files alike; relaxed order suffices because only the number
        // itself is read.
        if (counter_) counter_->fetch_add(1, std::memory_order_relaxed);
    }

    const ScanInput& input_;
    std::stop_token stop_;
    std::atomic<int32_t>* counter_;
    std::unordered_map<std::string, const LibraryTrack*> previous_;
    std::unordered_set<std::string> seenFiles_;
    std::unordered_set<std::string> walkedFolders_;
    std::vector<fs::path> pending_;
    TrackList tracks_;
};

}  // namespace

// Leaves added, playCount, lastPlayed and the measured gain at zero and false for the caller to
// fill in.
LibraryTrack trackFromTags(const fs::path& path, const TrackTags& tags, uint64_t size, int64_t mtime) {
    LibraryTrack t;
    t.path = path;
    t.title = tags.title;
    t.artist = tags.artist;
    t.album = tags.album;
    t.albumArtist = tags.albumArtist;
    t.year = tags.year;
    t.genre = tags.genre;
    t.trackNo = tags.trackNo;
    t.trackTotal = tags.trackTotal;
    t.discNo = tags.discNo;
    t.discTotal = tags.discTotal;
    t.hasCover = tags.hasCover;
    t.duration = tags.duration;
    t.tagTrackGain = tags.trackGain;
    t.hasTagTrackGain = tags.hasTrackGain;
    t.tagAlbumGain = tags.albumGain;
    t.hasTagAlbumGain = tags.hasAlbumGain;
    t.size = size;
    t.mtime = mtime;
    return t;
}

std::optional<ScanResult> scanMusicFolders(const ScanInput& input, std::stop_token stop,
                                           std::atomic<int32_t>* scannedCount) {
    Walker walker(input, stop, scannedCount);
    ScanResult result;
    for (const fs::path& folder : input.folders) {
        if (walker.stopped()) return std::nullopt;
        if (!walker.walkRoot(folder)) {
            logWarn("Bibliothek: Ordner nicht erreichbar, Titel bleiben erhalten: {}", folder.string());
            result.unreachableFolders.push_back(folder);
        }
    }
    // Catches a stop during the last root, so a partial list is never returned.
    if (walker.stopped()) return std::nullopt;
    result.tracks = walker.takeTracks();
    // Records of unreachable roots stay as they were (unless a reachable folder found them again).
    if (!result.unreachableFolders.empty() && input.previous) {
        std::unordered_set<std::string> found;
        for (const LibraryTrack& t : result.tracks) found.insert(t.path.native());
        for (const LibraryTrack& t : *input.previous) {
            if (found.count(t.path.native())) continue;
            for (const fs::path& root : result.unreachableFolders)
                if (isBelow(t.path, root)) {
                    result.tracks.push_back(t);
                    break;
                }
        }
    }
    // The walk yields directory-iteration order and restored records come last, so sorting
    // restores the byte order that findTrack bisects on.
    std::sort(result.tracks.begin(), result.tracks.end(), trackPathLess);
    return result;
}
