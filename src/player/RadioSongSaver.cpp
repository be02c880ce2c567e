// One worker thread over a queue of captures to write.
#include "player/RadioSongSaver.h"

#include "platform/ThreadName.h"

RadioSongSaver::~RadioSongSaver() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker cannot miss it between testing its wait predicate and
        // sleeping; run still drains every queued job before it returns, because it stops only
        // once jobs_ is empty.
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void RadioSongSaver::save(PendingCapture capture, std::string stationName, std::string genre,
                          std::filesystem::path folder) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(capture), std::move(stationName), std::move(genre), std::move(folder)});
    }
    changed_.notify_all();
    // Only the frame thread starts and joins the worker, so this check needs no lock; a job queued
    // before the thread exists is found by the wait predicate's first test.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
}

std::optional<RadioSaveResult> RadioSongSaver::takeResult() {
    std::lock_guard lock(mutex_);
    if (results_.empty()) return std::nullopt;
    RadioSaveResult result = std::move(results_.front());
    results_.pop_front();
    return result;
}

void RadioSongSaver::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void RadioSongSaver::run() {
    setCurrentThreadName("radio-capture");
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // jobs_ is already empty at this point, so without busy_ waitIdle could return while this
        // job is still being written.
        busy_ = true;
        // The disk write runs unlocked, so save and takeResult never block behind it.
        lock.unlock();
        RadioSaveResult result = saveRadioCapture(job.capture.take(), job.stationName, job.genre, job.folder);
        lock.lock();
        results_.push_back(std::move(result));
        busy_ = false;
        changed_.notify_all();
    }
}
