// The song capture's side of the stream store: which bytes make up the song heard (the title
// marks, the start-known rule, the stored range), spans that outlive dropped blocks, appends that
// never wait behind a capture, and the store's memory held at its limit.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "radio/RadioCapture.h"
#include "radio/StreamStore.h"

namespace {

// Timings and resident memory mean nothing under the sanitizers, which slow every access and keep
// freed memory in quarantine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasurementsHold = false;
#else
constexpr bool kMeasurementsHold = true;
#endif

std::string pattern(size_t count, size_t offset) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = char((offset + i) * 7 % 251);
    return bytes;
}

TEST(CapturePlan, FindsTheSongAtThePlayPosition) {
    const std::vector<TitleMark> marks = {{100, "A", false}, {1000, "B", true}, {5000, "C", true}};
    struct Case {
        uint64_t playback, oldest, live;
        uint64_t start, end;
        const char* title;
        bool startKnown, stillRunning;
    } cases[] = {
        {50, 0, 9000, 0, 100, "", false, false},            // before any title: nothing to name
        {500, 0, 9000, 100, 1000, "A", false, false},       // the song tuned into: its start is not known
        {1000, 0, 9000, 1000, 5000, "B", true, false},      // a finished song, from its mark to the next
        {7000, 0, 9000, 5000, 9000, "C", true, true},       // the song still running: up to the live end
        {3000, 2000, 9000, 2000, 5000, "B", false, false},  // its start was dropped from the store
        {7000, 0, 6000, 5000, 6000, "C", true, true},       // the live end cuts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playback);
        const CapturePlan plan = planCapture(marks, c.playback, c.oldest, c.live);
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.end, c.end);
        EXPECT_EQ(plan.title, c.title);
        EXPECT_EQ(plan.startKnown, c.startKnown);
        EXPECT_EQ(plan.stillRunning, c.stillRunning);
    }
}

TEST(CapturePlan, SpanKeepsItsBytesAfterTheStoreDroppedThem) {
    StreamStore store;
    store.append(pattern(300000, 0));
    const StoreSpan span = store.span(1000, 250000);
    EXPECT_EQ(span.size(), 249000u);
    for (size_t sent = 300000; sent < StreamStore::kLimitBytes + 500000; sent += 400000)
        store.append(pattern(400000, sent));
    ASSERT_GT(store.oldest(), 250000u) << "the span's blocks left the store";
    EXPECT_EQ(span.bytes(), pattern(249000, 1000));
    EXPECT_EQ(store.span(0, 100).size(), 0u) << "nothing before the oldest byte";
    const uint64_t live = store.liveEnd();
    EXPECT_EQ(store.copy(live - 70000, live + 5), pattern(70000, size_t(live - 70000)));
}

// A capture holds the store's mutex only to take block references (also of the live block, whose
// stored bytes never move), so an append waits at most that long; the copy runs beside the appends.
TEST(CapturePlan, AppendsNeverWaitBehindACapture) {
    using Clock = std::chrono::steady_clock;
    StreamStore store;
    for (size_t sent = 0; sent < 40u << 20; sent += 1 << 20) store.append(pattern(1 << 20, sent));
    std::atomic<bool> done{false};
    std::atomic<int> appends{0}, slow{0};
    std::thread network([&] {
        const std::string piece = pattern(4096, 0);
        while (!done.load()) {
            const auto start = Clock::now();
            store.append(piece);
            if (Clock::now() - start > std::chrono::milliseconds(1)) ++slow;
            ++appends;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    size_t copied = 0;
    auto worstHold = Clock::duration::zero();
    for (int i = 0; i < 4; ++i) {
        const auto start = Clock::now();
        const StoreSpan span = store.span(store.oldest(), store.liveEnd());
        worstHold = std::max(worstHold, Clock::now() - start);
        copied += span.bytes().size();
    }
    done.store(true);
    network.join();
    EXPECT_GT(copied, 4u * (40u << 20));
    if (!kMeasurementsHold) return;
    EXPECT_LE(std::chrono::duration_cast<std::chrono::microseconds>(worstHold).count(), 1000)
        << "the mutex was held over 1 ms for a 40-MiB capture";
    // On a loaded machine the scheduler alone may stall a rare append.
    EXPECT_LE(slow.load(), std::max(1, appends.load() / 100)) << appends.load() << " appends";
}

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

TEST(CapturePlan, StoreMemoryStaysAtItsLimit) {
    const long before = residentKiB();
    StreamStore store;
    const std::string piece = pattern(16384, 0);
    for (uint64_t sent = 0; sent < 100ull << 20; sent += piece.size()) {
        store.append(piece);
        if (sent % (1 << 20) == 0) store.addTitle("Titel " + std::to_string(sent >> 20));
    }
    const long grown = residentKiB() - before;
    if (kMeasurementsHold) {
        EXPECT_LE(grown, (48 + 2) * 1024) << "KiB";
    }
    EXPECT_EQ(store.liveEnd() - store.oldest(), StreamStore::kLimitBytes);
    const auto marks = store.titleMarks();
    ASSERT_GE(marks.size(), 2u);
    EXPECT_LE(marks[0].position, store.oldest()) << "the mark in force at the oldest byte stays";
    EXPECT_GT(marks[1].position, store.oldest());
}

}  // namespace
