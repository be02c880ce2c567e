// The karaoke checker: walks the whole library once in the background to learn which tracks
// have synced lyrics, and keeps the answer in "karaoke.txt" for the library's karaoke mode and
// the phone remote's karaoke-only wishes. Lookups run one at a time on its worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "library/LibraryTrack.h"
#include "lyrics/KaraokeIndex.h"
#include "lyrics/WaitClock.h"

class Library;

struct KaraokeStats {
    int32_t libraryTracks = 0;  // tracks in the library
    int32_t checkedTracks = 0;  // of them, tracks with an index entry
    int32_t syncedTracks = 0;   // of them, tracks with synced lyrics
    bool running = false;       // a lookup runs or waits to run
};

// How the interface shows the stats; it translates the pattern and fills it with formatKaraokeStats.
inline constexpr const char* kKaraokeStatsPattern = "Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text";
// The pattern's three "%d" in order: checked tracks, library tracks, tracks with synced lyrics.
std::string formatKaraokeStats(std::string_view pattern, const KaraokeStats& stats);

class KaraokeChecker {
public:
    inline static constexpr double kOnlinePauseSeconds = 1.2;  // between two online lookups
    inline static constexpr double kErrorPauseSeconds = 60.0;  // after a failed lookup
    inline static constexpr int kChangesPerSave = 25;          // unsaved changes that force a save
    // A save forced by the change count waits this long after the previous one, so a fast
    // offline pass does not rewrite the whole index every few milliseconds.
    inline static constexpr double kMinSaveInterval = 10.0;

    // Loads the index (a missing file starts empty; a foreign or unreadable one starts empty and
    // is rewritten) and starts the worker. `clock` must outlive the checker.
    KaraokeChecker(std::filesystem::path indexPath, std::filesystem::path cacheDir,
                   const WaitClock& clock = systemWaitClock());
    // Stops the worker (a running lookup is cancelled), which writes unsaved changes first.
    ~KaraokeChecker();
    KaraokeChecker(const KaraokeChecker&) = delete;
    KaraokeChecker& operator=(const KaraokeChecker&) = delete;

    // Main thread, every frame. Cheap unless the library's list, `enabled` or `allowOnline`
    // changed since the last call; then the worker rebuilds its list and wakes.
    void update(const Library& library, bool enabled, bool allowOnline);
    // The same with a given list (tests, benchmarks).
    void update(TrackSnapshot tracks, bool enabled, bool allowOnline);

    // Main thread: what a lookup for the playing file found. The worker writes it into the index
    // when it differs from the entry or the track was never checked.
    void noteLyrics(const std::filesystem::path& path, bool synced);

    // Any thread.
    bool isKaraoke(const std::filesystem::path& path) const;
    KaraokeStats stats() const;
    uint64_t version() const { return version_.load(std::memory_order_acquire); }  // +1 per index change

private:
    void run();
    void rebuild(std::unique_lock<std::mutex>& lock);
    void checkOne(std::unique_lock<std::mutex>& lock);
    void save(std::unique_lock<std::mutex>& lock);
    void applyNotes();
    bool hasWorkLocked() const { return enabled_ && !work_.empty(); }

    const std::filesystem::path indexPath_;  // immutable after construction
    const std::filesystem::path cacheDir_;   // immutable after construction
    const WaitClock& clock_;

    // Main thread only: what the last update saw.
    uint64_t seenVersion_ = 0;
    TrackSnapshot seenTracks_;
    bool seenEnabled_ = false, seenAllowOnline_ = false, seenAny_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Written by the worker under mutex_; other threads read it under mutex_, the worker without.
    KaraokeIndex index_;
    TrackSnapshot pendingTracks_;                      // guarded by mutex_; the list the next rebuild uses
    bool rebuildPending_ = false;                      // guarded by mutex_
    bool enabled_ = false;                             // guarded by mutex_
    bool allowOnline_ = false;                         // guarded by mutex_
    TrackSnapshot tracks_;                             // guarded by mutex_; the list the work list was built from
    std::vector<uint32_t> work_;                       // guarded by mutex_; indices into tracks_, worked from the end
    bool busy_ = false;                                // guarded by mutex_
    std::vector<std::pair<std::string, bool>> notes_;  // guarded by mutex_; noteLyrics not yet applied
    int changes_ = 0;                                  // guarded by mutex_; index changes not yet written
    double lastSave_ = 0;                              // worker only; clock time of the last write
    KaraokeStats counts_;                              // guarded by mutex_; library counts without `running`
    std::atomic<bool> stop_{false};                    // set under mutex_ at shutdown; also the lookups' cancel flag
    std::atomic<uint64_t> version_{0};

    std::thread worker_;  // started last in the constructor, joined by the destructor
};
