// Library index: snapshots, the background scan and its merge, and saving "library.tsv".
#include "library/Library.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "library/LibraryTsv.h"
#include "library/Tags.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ThreadName.h"
#include "platform/ThreadPriority.h"

namespace fs = std::filesystem;

namespace {

// Index files above 1 GiB are not read; the library then starts empty.
constexpr size_t kLibraryFileLimit = size_t(1) << 30;

// Size and modification time as the scan records them; false when the file cannot be read.
bool fileStamp(const fs::path& path, uint64_t& size, int64_t& mtime) {
    // The modification time is kept as raw clock ticks and compared here only for equality with
    // what a scan recorded.
    std::error_code ec;
    size = fs::file_size(path, ec);
    if (ec) return false;
    mtime = fs::last_write_time(path, ec).time_since_epoch().count();
    return !ec;
}

double systemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// An unreadable or oversized index leaves no folders and no tracks; the version starts at 1 with
// this first snapshot.
Library::Library(fs::path dataDir, LibraryOptions options)
    : dataDir_(std::move(dataDir)), options_(std::move(options)) {
    LibraryFile file;
    std::string text;
    fs::path indexPath = dataDir_ / kLibraryFileName;
    if (readFileBounded(indexPath, kLibraryFileLimit, text)) file = parseLibrary(text);
    std::lock_guard lock(mutex_);
    folders_ = std::move(file.folders);
    tracks_ = std::make_shared<const TrackList>(std::move(file.tracks));
    version_.store(1, std::memory_order_release);
}

Library::~Library() {
    // The measuring thread is stopped first, then the scan thread is asked to stop and joined, so
    // neither runs on after the object it reaches through `this` is gone.
    stopMeasuring();
    if (scanThread_.joinable()) {
        scanThread_.request_stop();
        scanThread_.join();
    }
}

TrackSnapshot Library::snapshot() const {
    std::lock_guard lock(mutex_);
    return tracks_;
}

std::vector<fs::path> Library::folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

bool Library::dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

// Tests can supply wallClock; otherwise this is system time in seconds since the epoch.
double Library::wallNow() const {
    return options_.wallClock ? options_.wallClock() : systemSeconds();
}

// The caller holds mutex_. Every publish marks the index for saving and bumps version_, so a
// reader of the version can tell a new snapshot without taking the lock.
void Library::publishLocked(TrackSnapshot tracks) {
    tracks_ = std::move(tracks);
    dirty_ = true;
    version_.fetch_add(1, std::memory_order_acq_rel);
}

void Library::addFolder(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    // An exact duplicate path is ignored and starts no scan.
    if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return;
    folders_.push_back(folder);
    dirty_ = true;
    // During a scan the request is only flagged; update() starts the next scan once this one has
    // cleared scanning_.
    if (scanning_.load())
        rescanRequested_ = true;
    else
        startScanLocked(std::chrono::steady_clock::now());
}

void Library::rescan() {
    std::lock_guard lock(mutex_);
    if (scanning_.load())
        rescanRequested_ = true;
    else
        startScanLocked(std::chrono::steady_clock::now());
}

void Library::update(SteadyTime now) {
    std::lock_guard lock(mutex_);
    if (scanning_.load()) return;
    // A scan is due when none has run yet or more than kRescanSeconds have passed since the last
    // one started, counted from its start, not its end.
    bool due = !everScanned_ || now - lastScanStart_ > std::chrono::duration<double>(kRescanSeconds);
    if (rescanRequested_ || due) startScanLocked(now);
}

// Joins without asking the thread to stop, so it blocks until the scan finishes.
void Library::waitForScan() {
    if (scanThread_.joinable()) scanThread_.join();
}

void Library::startScanLocked(SteadyTime now) {
    // The previous scan has cleared `scanning`; its thread ends right after, so this join is short.
    if (scanThread_.joinable()) scanThread_.join();
    rescanRequested_ = false;
    everScanned_ = true;
    lastScanStart_ = now;
    // scanning_ is set before the thread exists, so rescan(), addFolder() and update() flag a
    // request instead of starting a second scan.
    scanning_.store(true, std::memory_order_release);
    scannedCount_.store(0, std::memory_order_relaxed);
    ScanInput input;
    // The scan gets copies of the folders and the current snapshot, so it runs without holding the
    // lock.
    input.folders = folders_;
    input.previous = tracks_;
    input.isPlayable = options_.isPlayable;
    input.readTags = options_.readTags ? options_.readTags : TagReader(readTags);
    input.now = wallNow();
    scanThread_ = std::jthread(
        [this, input = std::move(input)](std::stop_token stop) mutable { runScan(stop, std::move(input)); });
}

void Library::runScan(std::stop_token stop, ScanInput input) {
    // Nothing may leave this thread: a failure ends the scan and keeps the current index.
    try {
        std::optional<ScanResult> result = scanMusicFolders(input, stop, &scannedCount_);
        // No result: the published list stays as it was and only scanning_ is cleared.
        if (!result) {
            scanning_.store(false, std::memory_order_release);
            return;
        }
        TrackList& tracks = result->tracks;
        size_t count = tracks.size();
        {
            std::lock_guard lock(mutex_);
            // Plays counted while the scan ran win over the scan's older copy.
            const TrackList& current = *tracks_;
            // Example: the scan read a play count of 4 but two plays were applied meanwhile,
            // giving 6; the merged track keeps 6 and the later lastPlayed.
            for (LibraryTrack& t : tracks) {
                if (const LibraryTrack* now = findTrack(current, t.path)) {
                    t.playCount = std::max(t.playCount, now->playCount);
                    t.lastPlayed = std::max(t.lastPlayed, now->lastPlayed);
                    if (!t.hasMeasuredGain && now->hasMeasuredGain) {
                        t.measuredGain = now->measuredGain;
                        t.hasMeasuredGain = true;
                    }
                }
            }
            publishLocked(std::make_shared<const TrackList>(std::move(tracks)));
            // Cleared under the same lock as the publish, so the next scan started always copies
            // this result as its previous list.
            scanning_.store(false, std::memory_order_release);
        }
        logInfo("Bibliothek: {} Titel", count);
    } catch (const std::exception& e) {
        logError("Bibliothek: Suche abgebrochen: {}", e.what());
        scanning_.store(false, std::memory_order_release);
    } catch (...) {
        logError("Bibliothek: Suche abgebrochen");
        scanning_.store(false, std::memory_order_release);
    }
}

// ---- background loudness measurement ----

bool Library::startMeasuring() {
    // Without a measurer nothing runs; a finished thread is joined first, a running one answers
    // true, and no pass starts while a scan is running.
    if (!measurer_) return false;
    if (measureThread_.joinable() && !measuring_.load(std::memory_order_acquire)) measureThread_.join();
    if (measureThread_.joinable()) return true;
    if (scanning_.load(std::memory_order_acquire)) return false;
    TrackSnapshot tracks = snapshot();
    int32_t count = 0;
    for (const LibraryTrack& t : *tracks)
        if (!t.hasTagTrackGain && !t.hasMeasuredGain) ++count;
    // Only tracks with neither a tag gain nor a measured gain are counted; when none remain no
    // thread starts.
    if (count == 0) return false;
    measureRemaining_.store(count, std::memory_order_relaxed);
    measuring_.store(true, std::memory_order_release);
    // The thread owns its snapshot and its copy of the measurer, so later publishes do not change
    // the list it walks.
    measureThread_ = std::jthread([this, tracks = std::move(tracks), measure = measurer_](std::stop_token stop) {
        runMeasure(stop, tracks, measure);
    });
    return true;
}

void Library::stopMeasuring() {
    if (!measureThread_.joinable()) return;
    measureThread_.request_stop();
    measureThread_.join();
}

void Library::runMeasure(std::stop_token stop, TrackSnapshot tracks, LoudnessMeasurer measure) {
    setCurrentThreadName("pv-loudness");
    lowerCurrentThreadToBackground();
    std::vector<Measured> pending;
    int measured = 0;
    auto lastMerge = std::chrono::steady_clock::now();
    try {
        for (const LibraryTrack& t : *tracks) {
            if (t.hasTagTrackGain || t.hasMeasuredGain) continue;
            if (stop.stop_requested()) break;
            uint64_t sizeBefore = 0, sizeAfter = 0;
            int64_t mtimeBefore = 0, mtimeAfter = 0;
            const bool readable = fileStamp(t.path, sizeBefore, mtimeBefore);
            // A file whose size or time no longer matches the list is skipped and counted as done;
            // an unreadable file is still measured and recorded with the list's stamp.
            if (readable && (sizeBefore != t.size || mtimeBefore != t.mtime)) {
                measureRemaining_.fetch_sub(1, std::memory_order_relaxed);
                continue;  // changed since the scan: measured after the next one
            }
            const std::optional<float> gain = measure(t.path, stop);
            // Stopping inside a file ends the pass; results gathered so far are still merged below
            // and the remaining count is reset at the end.
            if (!gain) break;  // stopped inside the file: it records nothing
            measureRemaining_.fetch_sub(1, std::memory_order_relaxed);
            // The result is kept with the file's state while it was measured; the merge takes it
            // only if the list still describes that state, so a file that changed waits for the
            // next scan.
            if (readable &&
                (!fileStamp(t.path, sizeAfter, mtimeAfter) || sizeAfter != sizeBefore || mtimeAfter != mtimeBefore))
                continue;
            pending.push_back({t.path, readable ? sizeBefore : t.size, readable ? mtimeBefore : t.mtime, *gain});
            ++measured;
            const auto now = std::chrono::steady_clock::now();
            // Results are merged in batches of kMeasureMergeCount or every kMeasureMergeSeconds,
            // so progress is published and saved during a long pass.
            if (pending.size() >= kMeasureMergeCount ||
                now - lastMerge >= std::chrono::duration<double>(kMeasureMergeSeconds)) {
                mergeMeasured(pending);
                pending.clear();
                lastMerge = now;
            }
        }
        // Also reached after a break, so results gathered before a stop are kept; an exception
        // skips it and the unmerged results are dropped.
        mergeMeasured(pending);
    } catch (const std::exception& e) {
        logError("Lautstärke-Ausgleich abgebrochen: {}", e.what());
    }
    if (measured > 0) logInfo("Lautstärke-Ausgleich: {} Titel gemessen", measured);
    // measuring_ is cleared last, so startMeasuring() joins this thread only after its final merge
    // and count reset.
    measureRemaining_.store(0, std::memory_order_relaxed);
    measuring_.store(false, std::memory_order_release);
}

void Library::mergeMeasured(const std::vector<Measured>& results) {
    if (results.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // The binary search below needs the list sorted by native path.
        auto copy = std::make_shared<TrackList>(*tracks_);
        bool changed = false;
        for (const Measured& m : results) {
            auto it =
                std::lower_bound(copy->begin(), copy->end(), m.path,
                                 [](const LibraryTrack& t, const fs::path& p) { return t.path.native() < p.native(); });
            // A file changed or removed since the snapshot keeps what the list says now.
            if (it == copy->end() || it->path.native() != m.path.native() || it->size != m.size || it->mtime != m.mtime)
                continue;
            it->measuredGain = m.gainDb;
            it->hasMeasuredGain = true;
            changed = true;
        }
        if (!changed) return;
        publishLocked(std::move(copy));
    }
    saveInBackground();
}

void Library::markPlayed(const fs::path& path) {
    {
        std::lock_guard lock(mutex_);
        // The play is only queued here; the saver applies it to a copied list, so this call does
        // no copying.
        pendingPlays_.push_back({path, wallNow()});
    }
    saveInBackground();
}

void Library::applyPendingPlays() {
    while (true) {
        TrackSnapshot base;
        std::vector<Play> plays;
        {
            std::lock_guard lock(mutex_);
            if (pendingPlays_.empty()) return;
            base = tracks_;
            // The plays are copied together with the list they will be applied to; both are
            // checked again below.
            plays = pendingPlays_;
        }
        // The copy of the whole list is made outside the lock, so readers never wait for it.
        auto copy = std::make_shared<TrackList>(*base);
        bool changed = false;
        for (const Play& play : plays) {
            auto it =
                std::lower_bound(copy->begin(), copy->end(), play.path,
                                 [](const LibraryTrack& t, const fs::path& p) { return t.path.native() < p.native(); });
            if (it == copy->end() || it->path.native() != play.path.native()) continue;
            ++it->playCount;
            it->lastPlayed = play.when;
            changed = true;
        }
        std::lock_guard lock(mutex_);
        // If the list changed during the copy, the work is discarded and retried against the new
        // list, so another publish never loses plays.
        if (tracks_ != base) continue;  // a scan published meanwhile: apply the plays to its list
        // Only the plays just applied are removed; ones queued during the copy stay for the next
        // round.
        pendingPlays_.erase(pendingPlays_.begin(), pendingPlays_.begin() + std::ptrdiff_t(plays.size()));
        if (changed) publishLocked(std::move(copy));
    }
}

void Library::updateTrack(const fs::path& path) {
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    if (ec) return;
    int64_t mtime = fs::last_write_time(path, ec).time_since_epoch().count();
    if (ec) return;
    TrackTags tags = options_.readTags ? options_.readTags(path) : readTags(path);
    LibraryTrack fresh = trackFromTags(path, tags, size, mtime);
    std::lock_guard lock(mutex_);
    const LibraryTrack* old = findTrack(*tracks_, path);
    // A file not in the index is not added; only tags and stamp of a known track change, while the
    // added time, plays and measured gain carry over.
    if (!old) return;
    fresh.added = old->added;
    fresh.playCount = old->playCount;
    fresh.lastPlayed = old->lastPlayed;
    fresh.measuredGain = old->measuredGain;
    fresh.hasMeasuredGain = old->hasMeasuredGain;
    auto copy = std::make_shared<TrackList>(*tracks_);
    (*copy)[size_t(old - tracks_->data())] = std::move(fresh);
    publishLocked(std::move(copy));
}

void Library::replaceTracks(TrackList tracks) {
    // Sorted by path so the binary searches in the merges find each track.
    std::sort(tracks.begin(), tracks.end(), trackPathLess);
    std::lock_guard lock(mutex_);
    publishLocked(std::make_shared<const TrackList>(std::move(tracks)));
}

void Library::saveInBackground() {
    // Runs on the saver's thread: pending plays first, then the file write if anything changed.
    saver_.post([this] {
        applyPendingPlays();
        writeIfDirty();
    });
}

void Library::waitForSaves() {
    saver_.waitUntilIdle();
}

// Waits for queued background saves, then applies plays and writes on the calling thread,
// returning the write error or empty text.
std::string Library::save() {
    saver_.waitUntilIdle();
    applyPendingPlays();
    return writeIfDirty();
}

std::string Library::writeIfDirty() {
    // A read-only library never writes and reports no error.
    if (readOnly_.load(std::memory_order_relaxed)) return {};
    // Formatting happens under the write lock, so a later writer always writes a newer state.
    std::lock_guard writing(writeMutex_);
    std::vector<fs::path> folders;
    TrackSnapshot tracks;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_) return {};
        folders = folders_;
        tracks = tracks_;
        // Cleared before the write, so changes made while writing mark the index dirty again; a
        // failed write sets the flag back so a later save retries.
        dirty_ = false;
    }
    const std::string text = formatLibrary(folders, *tracks);
    ensureFolder(dataDir_);
    std::string error = writeFileAtomically(dataDir_ / kLibraryFileName, text);
    if (!error.empty()) {
        logError("Bibliothek konnte nicht gespeichert werden: {}", error);
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    return error;
}
