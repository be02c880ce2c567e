// KaraokeChecker: the frame-side change detection, the worker's loop (rebuild, look up, record,
// pause) and the index file's load and save.
#include "lyrics/KaraokeChecker.h"

#include <cmath>
#include <limits>

#include "library/Library.h"
#include "lyrics/LyricsLookup.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kIndexFileLimit = size_t(256) << 20;
constexpr double kForever = std::numeric_limits<double>::infinity();

}  // namespace

std::string formatKaraokeStats(std::string_view pattern, const KaraokeStats& stats) {
    const int32_t values[] = {stats.checkedTracks, stats.libraryTracks, stats.syncedTracks};
    std::string out;
    size_t next = 0;
    for (size_t at = pattern.find("%d"); at != std::string_view::npos; at = pattern.find("%d")) {
        out += pattern.substr(0, at);
        out += next < 3 ? std::to_string(values[next++]) : "%d";
        pattern.remove_prefix(at + 2);
    }
    out += pattern;
    return out;
}

KaraokeChecker::KaraokeChecker(fs::path indexPath, fs::path cacheDir, const WaitClock& clock)
    : indexPath_(std::move(indexPath)), cacheDir_(std::move(cacheDir)), clock_(clock) {
    std::error_code ec;
    if (fs::exists(indexPath_, ec)) {
        std::string text;
        std::optional<KaraokeIndex> loaded;
        if (readFileBounded(indexPath_, kIndexFileLimit, text)) loaded = parseKaraokeIndex(text);
        if (loaded) {
            index_ = std::move(*loaded);
        } else {
            logWarn("Karaoke-Index unlesbar oder fremd, er wird neu angelegt: {}", indexPath_.string());
            changes_ = 1;  // rewritten by the worker's first save
        }
    }
    lastSave_ = -kForever;
    worker_ = std::thread(&KaraokeChecker::run, this);
}

KaraokeChecker::~KaraokeChecker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// ---- main thread ----

void KaraokeChecker::update(const Library& library, bool enabled, bool allowOnline) {
    const uint64_t version = library.version();
    if (seenAny_ && version == seenVersion_ && enabled == seenEnabled_ && allowOnline == seenAllowOnline_) return;
    seenVersion_ = version;
    update(library.snapshot(), enabled, allowOnline);
}

void KaraokeChecker::update(TrackSnapshot tracks, bool enabled, bool allowOnline) {
    if (seenAny_ && tracks == seenTracks_ && enabled == seenEnabled_ && allowOnline == seenAllowOnline_) return;
    seenAny_ = true;
    seenTracks_ = tracks;
    seenEnabled_ = enabled;
    seenAllowOnline_ = allowOnline;
    {
        std::lock_guard lock(mutex_);
        pendingTracks_ = std::move(tracks);
        rebuildPending_ = true;
        enabled_ = enabled;
        allowOnline_ = allowOnline;
    }
    wake_.notify_all();
}

void KaraokeChecker::noteLyrics(const fs::path& path, bool synced) {
    {
        std::lock_guard lock(mutex_);
        notes_.emplace_back(path.native(), synced);
    }
    wake_.notify_all();
}

// ---- any thread ----

bool KaraokeChecker::isKaraoke(const fs::path& path) const {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(path.native());
    return it != index_.end() && it->second.synced;
}

KaraokeStats KaraokeChecker::stats() const {
    std::lock_guard lock(mutex_);
    KaraokeStats stats = counts_;
    stats.running = busy_ || hasWorkLocked();
    return stats;
}

// ---- worker ----

void KaraokeChecker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!notes_.empty()) {
            applyNotes();
            continue;
        }
        if (rebuildPending_ && !stop_) {
            rebuild(lock);
            continue;
        }
        if (stop_ || !hasWorkLocked()) {
            if (changes_ > 0) save(lock);  // before sleeping, and before the worker ends
            if (stop_) return;
            clock_.waitFor(lock, wake_, kForever,
                           [this] { return stop_ || rebuildPending_ || hasWorkLocked() || !notes_.empty(); });
            continue;
        }
        checkOne(lock);
    }
}

// Writes the notes of the playing file's lookups (under the lock; readers see whole entries).
// A new entry is counted by the next rebuild, which sees the library it belongs to.
void KaraokeChecker::applyNotes() {
    const auto now = static_cast<int64_t>(std::floor(clock_.now()));
    for (auto& [path, synced] : notes_) {
        const auto [it, added] = index_.try_emplace(path);
        KaraokeEntry& entry = it->second;
        if (!added && entry.synced == synced) continue;
        if (!added) counts_.syncedTracks += int32_t(synced) - int32_t(entry.synced);
        entry.synced = synced;
        entry.checkedAt = now;
        ++changes_;
        version_.fetch_add(1, std::memory_order_acq_rel);
    }
    notes_.clear();
}

// Lists every track without an entry, and unsynced ones that are due for an online check. The
// map is read without the lock: only this thread changes it.
void KaraokeChecker::rebuild(std::unique_lock<std::mutex>& lock) {
    TrackSnapshot tracks = std::move(pendingTracks_);
    rebuildPending_ = false;
    const bool allowOnline = allowOnline_;
    lock.unlock();

    const double now = clock_.now();
    std::vector<uint32_t> work;
    KaraokeStats counts;
    if (tracks) {
        counts.libraryTracks = int32_t(tracks->size());
        for (size_t i = 0; i < tracks->size(); ++i) {
            const auto it = index_.find((*tracks)[i].path.native());
            const KaraokeEntry* entry = it == index_.end() ? nullptr : &it->second;
            if (entry) {
                ++counts.checkedTracks;
                if (entry->synced) ++counts.syncedTracks;
            }
            if (needsKaraokeCheck(entry, allowOnline, now)) work.push_back(uint32_t(i));
        }
    }

    lock.lock();
    if (rebuildPending_) return;  // a newer list arrived meanwhile; the loop builds that one
    tracks_ = std::move(tracks);
    work_ = std::move(work);
    counts_ = counts;
}

void KaraokeChecker::checkOne(std::unique_lock<std::mutex>& lock) {
    const TrackSnapshot tracks = tracks_;  // only this thread replaces tracks_
    const LibraryTrack& track = (*tracks)[work_.back()];
    work_.pop_back();
    const bool online = allowOnline_ && !track.artist.empty() && !track.title.empty();
    busy_ = true;
    lock.unlock();
    const LookupResult result = findLyrics(cacheDir_, stop_, track.artist, track.title, track.album, track.duration,
                                           track.path, online, clock_.now());
    lock.lock();
    busy_ = false;

    if (result.status == LookupStatus::Failed) {
        // The track keeps no entry: the next rebuild lists it again.
        clock_.waitFor(lock, wake_, kErrorPauseSeconds, [this] { return stop_.load(); });
        return;
    }
    const auto [it, added] = index_.try_emplace(track.path.native());
    KaraokeEntry& entry = it->second;
    const bool wasSynced = entry.synced;
    entry.synced = result.status == LookupStatus::Found && result.lyrics.synced && !result.lyrics.lines.empty();
    entry.checkedOnline = entry.checkedOnline || online;
    entry.checkedAt = static_cast<int64_t>(std::floor(clock_.now()));
    if (added) ++counts_.checkedTracks;
    counts_.syncedTracks += int32_t(entry.synced) - int32_t(wasSynced);
    ++changes_;
    version_.fetch_add(1, std::memory_order_acq_rel);

    const double now = clock_.now();
    if (changes_ >= kChangesPerSave && (now - lastSave_ >= kMinSaveInterval || now < lastSave_)) save(lock);
    if (result.wentOnline) clock_.waitFor(lock, wake_, kOnlinePauseSeconds, [this] { return stop_.load(); });
}

// Writes the index through a temporary file of its own. The text is built without the lock: only
// this thread changes the map.
void KaraokeChecker::save(std::unique_lock<std::mutex>& lock) {
    changes_ = 0;
    lastSave_ = clock_.now();
    lock.unlock();
    const std::string text = formatKaraokeIndex(index_);
    ensureFolder(indexPath_.parent_path());
    if (const std::string error = writeFileAtomically(indexPath_, text); !error.empty())
        logWarn("Karaoke-Index konnte nicht gespeichert werden: {}", error);
    lock.lock();
}
