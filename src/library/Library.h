// The music library index: every playable file below the user's music folders with its tags,
// loudness values and play statistics, kept in "library.tsv" and rescanned in the background.
// Readers on any thread work on immutable snapshots; only whole lists are ever published.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "library/LibraryScan.h"
#include "library/LibraryTrack.h"
#include "platform/BackgroundSaver.h"

inline constexpr const char* kLibraryFileName = "library.tsv";
inline constexpr double kRescanSeconds = 600.0;

// Measures one file's loudness gain in dB on the measurement thread; nothing when `stop` ended it
// before the file was done.
using LoudnessMeasurer = std::function<std::optional<float>(const std::filesystem::path&, std::stop_token stop)>;

struct LibraryOptions {
    PlayableTest isPlayable;            // required: which files the scan indexes
    TagReader readTags;                 // empty = the tag reader of this subsystem
    std::function<double()> wallClock;  // empty = seconds since 1970 UTC from the system clock
};

inline constexpr size_t kMeasureMergeCount = 20;      // results merged into the list at once
inline constexpr double kMeasureMergeSeconds = 30.0;  // ... or after this long

class Library {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    // Loads "library.tsv" from dataDir when it exists and asks for a scan at the first update.
    Library(std::filesystem::path dataDir, LibraryOptions options);
    // Stops a running scan (its result is discarded) and joins it.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    TrackSnapshot snapshot() const;  // any thread
    uint64_t version() const { return version_.load(std::memory_order_acquire); }
    std::vector<std::filesystem::path> folders() const;
    bool dirty() const;
    bool scanning() const { return scanning_.load(std::memory_order_acquire); }
    int32_t scannedCount() const { return scannedCount_.load(std::memory_order_relaxed); }

    // Appends a folder unless the exact path is listed already; marks dirty and starts a scan.
    void addFolder(const std::filesystem::path& folder);
    // Starts a scan, or asks for another one after the running scan.
    void rescan();
    // Periodic rule, called by the owner every frame: when no scan runs, starts one if asked
    // for or when kRescanSeconds passed since the last start.
    void update(SteadyTime now = std::chrono::steady_clock::now());
    // Blocks until no scan runs (tests, benchmarks and shutdown paths).
    void waitForScan();

    // One more play of the file, now. Cheap on the calling thread: the save worker applies the
    // play to a new snapshot and saves.
    void markPlayed(const std::filesystem::path& path);
    // Re-reads one file after its tags were written; keeps dates, plays and the measured gain.
    void updateTrack(const std::filesystem::path& path);
    // Publishes a whole new list (sorted here by path).
    void replaceTracks(TrackList tracks);

    // Writes "library.tsv" atomically when dirty, after the saves that wait (shutdown). Returns
    // an empty text on success, else the reason; a failed write keeps the data dirty so the next
    // save point tries again.
    std::string save();
    // The same on the save worker; returns at once (the newest state is what gets written).
    void saveInBackground();
    // Returns when the plays marked so far are in the snapshot and no save waits or runs.
    void waitForSaves();
    // ---- background loudness measurement (main thread) ----
    // What measures one file; without one the library never measures.
    void setLoudnessMeasurer(LoudnessMeasurer measurer) { measurer_ = std::move(measurer); }
    // Joins a finished measurement; when none runs and no scan runs, counts the tracks without a
    // tag gain or a measured gain and, if there are any, starts measuring them at idle priority.
    // Returns true when a measurement runs afterwards.
    bool startMeasuring();
    // Asks the measurement to stop and joins it; the file it was measuring records nothing.
    void stopMeasuring();
    bool measuring() const { return measuring_.load(std::memory_order_acquire); }
    // Tracks still to measure in the running measurement (0 when none runs).
    int32_t measureRemaining() const { return measureRemaining_.load(std::memory_order_relaxed); }

    // A library that never writes "library.tsv" (a second process beside the one that owns it).
    void setReadOnly(bool readOnly) { readOnly_.store(readOnly, std::memory_order_relaxed); }

private:
    void publishLocked(TrackSnapshot tracks);
    void applyPendingPlays();  // save worker
    std::string writeIfDirty();
    void startScanLocked(SteadyTime now);
    void runScan(std::stop_token stop, ScanInput input);
    struct Measured {
        std::filesystem::path path;
        uint64_t size = 0;
        int64_t mtime = 0;
        float gainDb = 0;
    };
    void runMeasure(std::stop_token stop, TrackSnapshot tracks, LoudnessMeasurer measure);  // measurement thread
    void mergeMeasured(const std::vector<Measured>& results);                               // measurement thread
    double wallNow() const;

    const std::filesystem::path dataDir_;  // immutable after construction
    const LibraryOptions options_;         // immutable after construction

    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;  // guarded by mutex_
    TrackSnapshot tracks_;                        // guarded by mutex_
    bool dirty_ = false;                          // guarded by mutex_
    bool rescanRequested_ = true;                 // guarded by mutex_
    SteadyTime lastScanStart_{};                  // guarded by mutex_
    bool everScanned_ = false;                    // guarded by mutex_
    struct Play {
        std::filesystem::path path;
        double when = 0;
    };
    std::vector<Play> pendingPlays_;  // guarded by mutex_
    std::mutex writeMutex_;           // one writer of "library.tsv" at a time, newest state last
    std::atomic<bool> readOnly_{false};

    std::atomic<uint64_t> version_{0};
    std::atomic<bool> scanning_{false};
    std::atomic<int32_t> scannedCount_{0};
    LoudnessMeasurer measurer_;  // main thread only; the measurement thread works on a copy
    std::atomic<bool> measuring_{false};
    std::atomic<int32_t> measureRemaining_{0};
    BackgroundSaver saver_;       // its last save runs while the members above still exist
    std::jthread scanThread_;     // main thread starts and joins it
    std::jthread measureThread_;  // main thread starts and joins it; declared last
};
