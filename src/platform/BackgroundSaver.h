// Runs file saves on one worker thread so the frame never waits for the disk: at most one save
// waits, a newer one replaces it (the newest state wins), and the destructor still runs what
// waits before it joins the worker.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class BackgroundSaver {
public:
    BackgroundSaver();
    // Runs the waiting save, if any, then joins the worker.
    ~BackgroundSaver();
    BackgroundSaver(const BackgroundSaver&) = delete;
    BackgroundSaver& operator=(const BackgroundSaver&) = delete;

    // Any thread. Replaces a save that has not started yet; one that runs finishes first.
    void post(std::function<void()> save);
    // Any thread but the worker's own. Returns when no save waits or runs.
    void waitUntilIdle();

private:
    void work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::function<void()> pending_;  // guarded by mutex_
    bool running_ = false;           // guarded by mutex_
    std::jthread worker_;            // declared last: joined before the rest goes
};
