// One background job of the room light (a device query, the set-up, a state post) on a thread of
// its own, owned by the frame loop's object: started, polled without blocking, collected, and
// waited for on destruction so it never writes into a destroyed owner.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace light {

template <class Result>
class LightTask {
public:
    // Runs on the task's thread; `cancelled` turns true when the owner is going away.
    using Work = std::function<Result(const std::atomic<bool>& cancelled)>;

    LightTask() = default;
    // Asks the work to stop and waits for it: at most the request that is running.
    ~LightTask() {
        cancelled_ = true;
        if (thread_.joinable()) thread_.join();
    }
    LightTask(const LightTask&) = delete;
    LightTask& operator=(const LightTask&) = delete;

    // True from start() until the result is collected.
    bool busy() const { return thread_.joinable(); }

    // Starts `work` unless a run is still busy; false then, or when no thread could be started.
    bool start(Work work) {
        if (busy()) return false;
        finished_.store(false, std::memory_order_relaxed);
        cancelled_ = false;
        try {
            thread_ = std::thread([this, work = std::move(work)] {
                result_ = work(cancelled_);
                finished_.store(true, std::memory_order_release);  // publishes result_
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // The result once the work has finished (the thread is joined then); none while it runs.
    std::optional<Result> take() {
        if (!busy() || !finished_.load(std::memory_order_acquire)) return std::nullopt;
        thread_.join();
        return std::exchange(result_, Result{});
    }

private:
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    Result result_{};  // written by the task's thread before finished_, read after it
};

}  // namespace light
