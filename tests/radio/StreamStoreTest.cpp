// The stream store: 64 KiB blocks, the 48 MiB limit with the marks it drops, the equal-title
// rule, blocking reads woken by appends and by the close, and the decoder's seeks.
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "radio/StreamStore.h"

namespace {

using namespace std::chrono_literals;

// Each byte depends on its absolute stream offset, so bytes read from any position can be compared
// with pattern(count, position) built on its own.
std::string pattern(size_t count, size_t offset) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = char((offset + i) * 7 % 251);
    return bytes;
}

// Calls read until count bytes are in or read returns 0, then shrinks out to what arrived; read
// itself advances position, which the callers check afterwards.
std::string readAll(StreamStore& store, uint64_t& position, size_t count) {
    std::atomic<bool> stop{false};
    std::string out(count, '\0');
    size_t got = 0;
    while (got < count) {
        const size_t n = store.read(position, out.data() + got, count - got, stop);
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    return out;
}

TEST(StreamStore, KeepsBytesIn64KiBBlocksAndReadsAcrossThem) {
    StreamStore store;
    size_t appended = 0;
    // The sizes add up to 196536 bytes; the 70000-byte piece alone crosses the first 65536-byte
    // boundary, and the last pieces cross the second.
    for (size_t piece : {1000u, 70000u, 1u, 65535u, 60000u}) {
        store.append(pattern(piece, appended));
        appended += piece;
    }
    EXPECT_EQ(store.liveEnd(), appended);
    EXPECT_EQ(store.oldest(), 0u);
    // Ceiling division: (196536 + 65535) / 65536 = 3 blocks.
    EXPECT_EQ(store.blockCount(), (appended + StreamStore::kBlockBytes - 1) / StreamStore::kBlockBytes);
    // The read starts 536 bytes before the first block boundary and ends at 165000, inside the
    // third block.
    uint64_t position = 65000;
    EXPECT_EQ(readAll(store, position, 100000), pattern(100000, 65000));
    EXPECT_EQ(position, 165000u);
}

TEST(StreamStore, DropsWholeOldBlocksBeyondTheLimitAndTheMarksBeforeThem) {
    StreamStore store;
    // One whole block per append keeps the stored size a multiple of the block size, so the limit
    // is met exactly.
    const std::string block = pattern(StreamStore::kBlockBytes, 0);
    // The marks fall at 0, 64 KiB and 128 KiB, the starts of the first three blocks.
    EXPECT_TRUE(store.addTitle("Vor dem Einschalten"));
    store.append(block);
    EXPECT_TRUE(store.addTitle("Zweiter"));  // at 64 KiB
    store.append(block);
    EXPECT_TRUE(store.addTitle("Dritter"));  // at 128 KiB
    // 48 MiB in 64 KiB blocks is 768 blocks; the loop starts at 2 because two blocks are already
    // stored.
    const uint64_t limitBlocks = StreamStore::kLimitBytes / StreamStore::kBlockBytes;
    for (uint64_t i = 2; i < limitBlocks; ++i) store.append(block);
    EXPECT_EQ(store.oldest(), 0u) << "exactly the limit is kept";
    EXPECT_EQ(store.titleMarks().size(), 3u);

    // The single byte opens a 769th block; the store drops the whole first block, not one byte, so
    // oldest() jumps to 64 KiB.
    store.append("x");  // one byte over: the first block goes
    EXPECT_EQ(store.oldest(), StreamStore::kBlockBytes);
    EXPECT_EQ(store.liveEnd(), StreamStore::kLimitBytes + 1);
    // The first mark lies wholly before the oldest byte; the second is in force there and stays.
    auto marks = store.titleMarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].title, "Zweiter");
    EXPECT_EQ(marks[0].position, StreamStore::kBlockBytes);

    // With the second block gone the oldest byte is at 128 KiB, where "Dritter" begins, so
    // "Zweiter" covers no stored byte any more.
    store.append(block);  // the second block goes too
    marks = store.titleMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].title, "Dritter");
    EXPECT_LE(store.liveEnd() - store.oldest(), StreamStore::kLimitBytes);

    // Position 10 lies in a dropped block; read moves it up to oldest(), which starts a copy of
    // the same block, so the bytes match the block's first five.
    uint64_t position = 10;  // dropped: the read moves up to the oldest byte
    EXPECT_EQ(readAll(store, position, 5), block.substr(0, 5));
    EXPECT_EQ(position, store.oldest() + 5);
}

TEST(StreamStore, AddsATitleOnlyWhenItDiffersFromTheLastMark) {
    StreamStore store;
    store.append("abc");
    EXPECT_TRUE(store.addTitle("A"));
    // The same title as the last mark is refused and adds nothing; "A" after "B" is accepted
    // because only the last mark is compared.
    EXPECT_FALSE(store.addTitle("A"));
    store.append("def");
    EXPECT_TRUE(store.addTitle("B"));
    EXPECT_TRUE(store.addTitle("A"));
    const auto marks = store.titleMarks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].position, 3u);
    EXPECT_FALSE(marks[0].startKnown);  // was already running when tuned in
    EXPECT_EQ(marks[1].position, 6u);
    EXPECT_TRUE(marks[1].startKnown);
    EXPECT_EQ(marks[2].title, "A");
}

TEST(StreamStore, AWaitingReadIsWokenByAnAppendAndByTheClose) {
    StreamStore store;
    std::atomic<bool> stop{false};
    auto reader = std::async(std::launch::async, [&] {
        uint64_t position = 0;
        std::string out(10, '\0');
        const size_t n = store.read(position, out.data(), out.size(), stop);
        out.resize(n);
        return out;
    });
    // The 200 ms timeout shows the read blocks on an empty store instead of returning 0.
    EXPECT_EQ(reader.wait_for(200ms), std::future_status::timeout) << "a read waits for bytes";
    store.append("hello");
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "hello");

    auto atTheEnd = std::async(std::launch::async, [&] {
        // Position 5 is the live end after "hello", so this read has nothing until an append or
        // the close.
        uint64_t position = 5;
        char byte = 0;
        return store.read(position, &byte, 1, stop);
    });
    EXPECT_EQ(atTheEnd.wait_for(200ms), std::future_status::timeout);
    store.close();
    ASSERT_EQ(atTheEnd.wait_for(2s), std::future_status::ready);
    // Once closed, a read at the end returns 0 instead of waiting.
    EXPECT_EQ(atTheEnd.get(), 0u);
    // What was stored before the close can still be read.
    uint64_t position = 0;
    char bytes[8] = {};
    EXPECT_EQ(store.read(position, bytes, sizeof bytes, stop), 5u);
    // This second read starts at 5, the end of the closed store, and returns 0 at once.
    EXPECT_EQ(store.read(position, bytes, sizeof bytes, stop), 0u);
}

TEST(StreamStore, TheStopFlagEndsAWaitingRead) {
    StreamStore store;
    std::atomic<bool> stop{false};
    auto reader = std::async(std::launch::async, [&] {
        uint64_t position = 0;
        char byte = 0;
        return store.read(position, &byte, 1, stop);
    });
    EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    // The shared flag alone ends the wait, with no append or close; the read returns 0.
    stop = true;
    ASSERT_EQ(reader.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(reader.get(), 0u);
}

TEST(StreamStore, TheDecodersReaderSeeksBackOnlyWhileDetectingAndSkipsForward) {
    StreamStore store;
    store.append(pattern(1000, 0));
    std::atomic<bool> stop{false};
    // Seek offsets count from the reader's start at store byte 100 (SEEK_SET 10 reads byte 110),
    // while position() gives the absolute store byte.
    StoreReader reader(store, 100, stop);
    char buffer[50];
    ASSERT_EQ(reader.read(buffer, 50), 50u);
    EXPECT_EQ(std::string(buffer, 50), pattern(50, 100));
    EXPECT_EQ(reader.seek(10, SEEK_SET), 10);  // back inside what detection read
    ASSERT_EQ(reader.read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), pattern(5, 110));
    // After the 5-byte read the reader is at offset 15, so -20 would lie before its start.
    EXPECT_EQ(reader.seek(-20, SEEK_CUR), -1) << "before the start";
    EXPECT_EQ(reader.seek(0, SEEK_END), -1) << "a live stream has no end";

    reader.endDetection();
    EXPECT_EQ(reader.seek(0, SEEK_SET), -1) << "no way back once decoding";
    // From offset 15 a skip of 100 lands at 115, store byte 215, and the next read ends at 220.
    EXPECT_EQ(reader.seek(100, SEEK_CUR), 115);  // forward: skipped
    ASSERT_EQ(reader.read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), pattern(5, 215));
    EXPECT_EQ(reader.position(), 220u);
}

}  // namespace
