// The hand-over's edge analysis on its own worker thread.
#include "player/TrackEdgeTask.h"

#include <algorithm>

#include "platform/ThreadName.h"

TrackEdgeTask::TrackEdgeTask(std::filesystem::path current, double duration, std::filesystem::path successor)
    : current_(std::move(current)), successor_(std::move(successor)) {
    worker_ = std::thread([this, duration] {
        setCurrentThreadName("pv-edges");
        // The outgoing stretch starts kOutgoingEdgeSeconds before the end, or at 0 for a shorter
        // track.
        outgoing_ =
            analyzeTrackEdge(current_, std::max(duration - kOutgoingEdgeSeconds, 0.0), kOutgoingEdgeSeconds, &cancel_);
        incoming_ = analyzeTrackEdge(successor_, 0.0, kIncomingEdgeSeconds, &cancel_);
        // The release pairs with ready()'s acquire, so a reader that sees done_ also sees both
        // edges.
        done_.store(true, std::memory_order_release);
    });
}

TrackEdgeTask::~TrackEdgeTask() {
    cancel();
    worker_.join();
}
