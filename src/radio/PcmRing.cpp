// The stereo PCM ring of a radio stream.
#include "radio/PcmRing.h"

#include <algorithm>
#include <cstring>

PcmRing::PcmRing(size_t frames) : samples_(frames * 2, 0.0f), capacity_(frames) {}

size_t PcmRing::available() const {
    // Load the consumer's side first: the write position only grows, so the difference never
    // turns negative however the two loads interleave with the other thread.
    const uint64_t read =
        std::max(readPos_.load(std::memory_order_acquire), discardTo_.load(std::memory_order_acquire));
    const uint64_t write = writePos_.load(std::memory_order_acquire);
    return size_t(write - std::min(read, write));
}

size_t PcmRing::write(const float* frames, size_t count) {
    uint64_t pos = writePos_.load(std::memory_order_relaxed);
    count = std::min(count, freeFrames());
    for (size_t left = count; left > 0;) {
        const size_t index = size_t(pos % capacity_);
        const size_t run = std::min(left, capacity_ - index);
        std::memcpy(&samples_[index * 2], frames, run * 2 * sizeof(float));
        frames += run * 2;
        left -= run;
        pos += run;
    }
    // Publishes the samples before the position that makes them readable.
    writePos_.store(pos, std::memory_order_release);
    return count;
}

void PcmRing::discardAll() {
    discardTo_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
}

size_t PcmRing::read(float* out, size_t count) {
    uint64_t pos = std::max(readPos_.load(std::memory_order_relaxed), discardTo_.load(std::memory_order_acquire));
    const uint64_t write = writePos_.load(std::memory_order_acquire);
    count = std::min<size_t>(count, size_t(write - pos));
    for (size_t left = count; left > 0;) {
        const size_t index = size_t(pos % capacity_);
        const size_t run = std::min(left, capacity_ - index);
        std::memcpy(out, &samples_[index * 2], run * 2 * sizeof(float));
        out += run * 2;
        left -= run;
        pos += run;
    }
    // Hands the copied room back to the producer only after the copy.
    readPos_.store(pos, std::memory_order_release);
    return count;
}
