// One channel of recent samples, written by a single producer thread and read by any number of
// readers without locks: the producer publishes with two counters, readers copy and check them.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

inline constexpr int kRingSize = 32768;      // samples kept per channel (a power of two)
inline constexpr int kMaxWriteFrames = 512;  // frames one producer step may write

struct SampleRing {
    // Sample number k lives at index k & (kRingSize - 1). Relaxed atomics: a reader may race the
    // producer, and the counters tell it afterwards whether its copy was overwritten.
    alignas(64) std::atomic<float> samples[kRingSize] = {};
    alignas(64) std::atomic<int64_t> written{0};  // samples completely written (commit counter)
    std::atomic<int64_t> reserved{0};             // samples the producer has started to write (>= written)
};

// Producer side: appends values.size() samples (at most kMaxWriteFrames). Only one thread may write a ring.
void appendToRing(SampleRing& ring, std::span<const float> values);

// Copies the newest out.size() samples (at most kRingSize) into out, oldest first; entries older than
// the first sample ever written are 0. A copy the producer may have overwritten meanwhile is repeated,
// at most 8 attempts in all; the last copy is used unchanged.
void snapshot(const SampleRing& ring, std::span<float> out);

// The core of snapshot with a hook that runs between the copy and the overwrite check, so a test can
// play a producer that overtakes the reader. Returns the number of attempts made.
int snapshotWithHook(const SampleRing& ring, std::span<float> out, void (*afterCopy)(void*), void* context);
