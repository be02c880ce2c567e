// The edges of one hand-over, analysed on a worker thread: the current track's last 45 s and the
// successor's first 40 s. Tagged with both paths; dropping it cancels the decoding.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

#include "player/TrackEdge.h"

class TrackEdgeTask {
public:
    // Starts the analysis of `current` (of `duration` seconds) and `successor`.
    TrackEdgeTask(std::filesystem::path current, double duration, std::filesystem::path successor);
    // Cancels and joins (a cancelled decode stops after its block).
    ~TrackEdgeTask();
    TrackEdgeTask(const TrackEdgeTask&) = delete;
    TrackEdgeTask& operator=(const TrackEdgeTask&) = delete;

    bool isFor(const std::filesystem::path& current, const std::filesystem::path& successor) const {
        return current == current_ && successor == successor_;
    }
    void cancel() { cancel_.store(true, std::memory_order_relaxed); }
    // True once both edges are there (a zero-timeout poll).
    bool ready() const { return done_.load(std::memory_order_acquire); }
    // Valid once ready.
    const TrackEdge& outgoing() const { return outgoing_; }
    const TrackEdge& incoming() const { return incoming_; }

private:
    const std::filesystem::path current_, successor_;  // immutable after construction
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    TrackEdge outgoing_, incoming_;  // written by the worker before done_, read after it
    std::thread worker_;             // declared last: starts when the rest exists
};
