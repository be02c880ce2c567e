// The station's life: state and failure, the data source side, the title display and seeks. The
// two loops live in RadioNetwork.cpp and RadioDecode.cpp.
#include "radio/RadioStream.h"

#include <algorithm>

#include "platform/Log.h"

// resolvedUrl_ starts as the given address, so streamUrl() has a value before any playlist is
// followed. Both threads can start here because network_ and decode_ are declared last, after
// every member they use.
RadioStream::RadioStream(std::string url) : givenUrl_(std::move(url)) {
    resolvedUrl_ = givenUrl_;
    network_ = std::thread([this] { networkLoop(); });
    decode_ = std::thread([this] { decodeLoop(); });
}

// The stop flag comes first so every loop and wait sees it. Closing the store ends a decoder read
// that waits for bytes, which lets both joins return.
RadioStream::~RadioStream() {
    stop_.store(true, std::memory_order_release);
    store_.close();
    if (network_.joinable()) network_.join();
    if (decode_.joinable()) decode_.join();
}

std::string RadioStream::errorText() const {
    std::lock_guard lock(stateMutex_);
    return error_;
}

std::string RadioStream::stationName() const {
    std::lock_guard lock(stateMutex_);
    return stationName_;
}

std::string RadioStream::streamUrl() const {
    std::lock_guard lock(stateMutex_);
    return resolvedUrl_;
}

// Only the first failure text is kept, but every call sets Failed. Closing the store after the
// lock ends the decoder's reads, and networkLoop leaves on its next state() check.
void RadioStream::fail(const std::string& text) {
    {
        std::lock_guard lock(stateMutex_);
        if (error_.empty()) error_ = text;
        state_.store(int32_t(RadioState::Failed), std::memory_order_release);
    }
    store_.close();  // ends the decoder's reads
}

// Frames in the ring divided by the rate: 88200 frames at 44100 Hz give 2.0 s. The result is 0
// while there is no ring or no rate.
double RadioStream::bufferedSeconds() const {
    const PcmRing* ring = ring_.load(std::memory_order_acquire);
    const uint32_t rate = sampleRate();
    return ring && rate > 0 ? double(ring->available()) / rate : 0.0;
}

bool RadioStream::advanceTitle(uint64_t heardFrames) {
    std::lock_guard lock(titlesMutex_);
    return titles_.advance(heardFrames);
}

std::string RadioStream::currentTitle() const {
    std::lock_guard lock(titlesMutex_);
    return titles_.current();
}

// Example: at a live end of 1,000,000 bytes and 16,000 bytes/s, the upper bound is 968,000, so a
// request for 990,000 becomes 968,000. When fewer than 2 s of bytes exist, the upper bound is the
// oldest byte.
void RadioStream::requestSeek(uint64_t bytePosition) {
    const uint64_t oldest = store_.oldest(), live = store_.liveEnd();
    const int64_t beforeLive = int64_t(live) - int64_t(2.0 * bytesPerSecond());
    const uint64_t upper = beforeLive > 0 ? uint64_t(beforeLive) : oldest;
    uint64_t target = std::min(bytePosition, upper);
    target = std::max(target, oldest);
    if (state() == RadioState::Failed) return;
    // The request goes first: the decode thread promotes Buffering to Playing only while none is
    // pending, so the old ring's audio can never make a seek look done.
    seekGeneration_.fetch_add(1, std::memory_order_acq_rel);
    seekRequest_.store(int64_t(target), std::memory_order_release);
    // The loop sets Buffering over whatever state holds, but leaves Failed as it is, so a
    // concurrent fail() is never overwritten.
    int32_t current = state_.load(std::memory_order_acquire);
    while (current != int32_t(RadioState::Failed) &&
           !state_.compare_exchange_weak(current, int32_t(RadioState::Buffering), std::memory_order_acq_rel)) {
    }
}

// handedOut_ grows only by the frames actually copied, so the title positions stay in step with
// what was played.
size_t RadioStream::readFrames(float* out, size_t frames) {
    PcmRing* ring = ring_.load(std::memory_order_acquire);
    const size_t got = ring ? ring->read(out, frames) : 0;
    handedOut_.fetch_add(got, std::memory_order_acq_rel);
    if (got < frames) underrun_.store(true, std::memory_order_release);
    return got;
}

bool RadioStream::finished() const {
    const PcmRing* ring = ring_.load(std::memory_order_acquire);
    return state() == RadioState::Failed && (!ring || ring->available() == 0);
}

PendingCapture RadioStream::captureAt(uint64_t playback) const {
    const CapturePlan plan = planCapture(store_.titleMarks(), playback, store_.oldest(), store_.liveEnd());
    return {store_.span(plan.start, plan.end), plan.title, plan.startKnown, plan.stillRunning};
}
