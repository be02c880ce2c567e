// The worker that writes captured radio songs, so neither the frame nor the network thread waits
// for the copy or the disk. The frame thread hands over a capture still shared with the store and
// polls the results, which become toasts.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "player/RadioSongFile.h"
#include "radio/RadioCapture.h"

class RadioSongSaver {
public:
    RadioSongSaver() = default;
    // Finishes the saves that wait, then joins the worker.
    ~RadioSongSaver();
    RadioSongSaver(const RadioSongSaver&) = delete;
    RadioSongSaver& operator=(const RadioSongSaver&) = delete;

    // ---- frame thread ----
    // Queues one save; the worker starts with the first.
    void save(PendingCapture capture, std::string stationName, std::string genre, std::filesystem::path folder);
    // The oldest finished save, if any.
    std::optional<RadioSaveResult> takeResult();
    // Returns when every queued save has finished (tests, shutdown).
    void waitIdle();

private:
    struct Job {
        PendingCapture capture;
        std::string stationName, genre;
        std::filesystem::path folder;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;                 // guarded by mutex_
    std::deque<RadioSaveResult> results_;  // guarded by mutex_
    bool busy_ = false;                    // guarded by mutex_: a job is being written
    bool stop_ = false;                    // guarded by mutex_
    std::thread worker_;                   // frame thread starts and joins it
};
