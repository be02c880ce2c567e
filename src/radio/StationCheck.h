// Tests in the background whether stations answer: one GET per address that stops at the
// response head. One owned worker; the interface polls the results; destruction cancels and joins.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class CheckStatus : int { Checking = 1, Reachable = 2, Unreachable = 3 };

struct CheckedStation {
    std::string url;
    CheckStatus status = CheckStatus::Checking;
};

class StationCheck {
public:
    StationCheck() = default;
    ~StationCheck();
    StationCheck(const StationCheck&) = delete;
    StationCheck& operator=(const StationCheck&) = delete;

    // Ignored while a check runs. Otherwise every url starts as Checking and the worker tests them
    // in order. Main thread only.
    void start(const std::vector<std::string>& urls);
    // Stops after the request in progress (which ends within 100 ms); main thread only.
    void cancel();
    bool running() const { return running_.load(std::memory_order_acquire); }
    std::vector<CheckedStation> results() const;
    // The status of one url; Checking when it is not in the list.
    CheckStatus statusOf(const std::string& url) const;

    static constexpr int kTimeoutSeconds = 6;  // to connect, and for each wait on the head

private:
    void run();

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    std::vector<CheckedStation> results_;  // guarded by mutex_; its urls are fixed while running_
};
