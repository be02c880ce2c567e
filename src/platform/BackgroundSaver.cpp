// The save worker: waits for a job, runs it outside the lock, and on stop runs the last one.
#include "platform/BackgroundSaver.h"

#include <exception>
#include <utility>

#include "platform/Log.h"

BackgroundSaver::BackgroundSaver() : worker_([this](std::stop_token stop) { work(stop); }) {}

BackgroundSaver::~BackgroundSaver() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void BackgroundSaver::post(std::function<void()> save) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(save);
    }
    changed_.notify_all();
}

void BackgroundSaver::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_ && !running_; });
}

void BackgroundSaver::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        // Returns on a job, or on stop with nothing left to do; a job posted before the stop runs.
        changed_.wait(lock, stop, [&] { return bool(pending_); });
        if (!pending_) return;
        std::function<void()> save = std::exchange(pending_, nullptr);
        running_ = true;
        lock.unlock();
        try {
            save();
        } catch (const std::exception& e) {
            logError("Speichern fehlgeschlagen: {}", e.what());
        }
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}
