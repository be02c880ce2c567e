// Lock-free ring of stereo float frames between one producer (the radio's decode thread) and one
// consumer (the player's voice worker). Positions only grow; the producer can drop everything
// written so far (a seek), which the consumer skips on its next read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class PcmRing {
public:
    // Capacity in frames; throws std::bad_alloc when the storage cannot be had.
    explicit PcmRing(size_t frames);

    size_t capacity() const { return capacity_; }
    // Frames waiting for the consumer.
    size_t available() const;

    // ---- producer ----
    size_t freeFrames() const { return capacity_ - available(); }
    // Writes as many of `count` frames as fit; returns how many.
    size_t write(const float* frames, size_t count);
    // The consumer skips every frame written so far.
    void discardAll();

    // ---- consumer ----
    // Copies up to `count` frames into `out`; returns how many.
    size_t read(float* out, size_t count);

private:
    std::vector<float> samples_;  // capacity_ × 2; storage immutable after construction
    size_t capacity_;
    std::atomic<uint64_t> writePos_{0};   // frames; producer stores
    std::atomic<uint64_t> readPos_{0};    // frames; consumer stores
    std::atomic<uint64_t> discardTo_{0};  // frames; producer stores: the consumer starts here at least
};
