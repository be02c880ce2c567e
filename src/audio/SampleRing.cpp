// The two-counter publication protocol of SampleRing: producer append and reader snapshot.
#include "audio/SampleRing.h"

#include <algorithm>
#include <cassert>

namespace {
constexpr int64_t kIndexMask = kRingSize - 1;
constexpr int kMaxSnapshotAttempts = 8;
}  // namespace

void appendToRing(SampleRing& ring, std::span<const float> values) {
    assert(values.size() <= static_cast<size_t>(kMaxWriteFrames) && "split producer writes into blocks of 512");
    const int64_t start = ring.written.load(std::memory_order_relaxed);
    const int64_t end = start + static_cast<int64_t>(values.size());
    ring.reserved.store(end, std::memory_order_relaxed);
    // Readers that see any of the new samples must also see the raised reservation.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < values.size(); ++i) {
        ring.samples[(start + static_cast<int64_t>(i)) & kIndexMask].store(values[i], std::memory_order_relaxed);
    }
    ring.written.store(end, std::memory_order_release);
}

int snapshotWithHook(const SampleRing& ring, std::span<float> out, void (*afterCopy)(void*), void* context) {
    if (out.size() > static_cast<size_t>(kRingSize)) {  // older than anything a ring keeps: silence
        const size_t extra = out.size() - kRingSize;
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(extra), 0.0f);
        out = out.subspan(extra);
    }
    const int64_t count = static_cast<int64_t>(out.size());
    int attempt = 0;
    while (true) {
        ++attempt;
        const int64_t end = ring.written.load(std::memory_order_acquire);
        const int64_t start = std::max<int64_t>(0, end - count);
        const int64_t leadingZeros = count - (end - start);
        std::fill(out.begin(), out.begin() + leadingZeros, 0.0f);
        float* dest = out.data() + leadingZeros;
        // At most two contiguous runs of the ring: no index masking per sample.
        for (int64_t k = start; k < end;) {
            const int64_t index = k & kIndexMask;
            const int64_t run = std::min<int64_t>(end - k, kRingSize - index);
            const std::atomic<float>* from = ring.samples + index;
            for (int64_t i = 0; i < run; ++i) dest[i] = from[i].load(std::memory_order_relaxed);
            dest += run;
            k += run;
        }
        if (afterCopy) afterCopy(context);
        // Orders the copy before the check of the reservation (seqlock reader).
        std::atomic_thread_fence(std::memory_order_acquire);
        const int64_t reserved = ring.reserved.load(std::memory_order_relaxed);
        if (start + kRingSize >= reserved || attempt >= kMaxSnapshotAttempts) return attempt;
    }
}

void snapshot(const SampleRing& ring, std::span<float> out) {
    snapshotWithHook(ring, out, nullptr, nullptr);
}
