// SampleRing publication and snapshot: zero padding, wrap-around, an overtaken reader's retries, and a
// real producer thread racing a reader.
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/SampleRing.h"

namespace {

void appendRamp(SampleRing& ring, int64_t first, int count) {
    std::vector<float> block(kMaxWriteFrames);
    while (count > 0) {
        const int n = std::min(count, kMaxWriteFrames);
        for (int i = 0; i < n; ++i) block[i] = static_cast<float>(first + i);
        appendToRing(ring, {block.data(), static_cast<size_t>(n)});
        first += n;
        count -= n;
    }
}

TEST(SampleRing, SnapshotPadsWithZerosBeforeTheFirstSample) {
    auto ring = std::make_unique<SampleRing>();
    appendRamp(*ring, 1, 3);
    std::vector<float> out(6, -1.0f);
    snapshot(*ring, out);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3}));
}

TEST(SampleRing, SnapshotReadsTheNewestSamplesAcrossTheWrap) {
    auto ring = std::make_unique<SampleRing>();
    appendRamp(*ring, 0, kRingSize + 1000);
    std::vector<float> out(2048);
    snapshot(*ring, out);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[i], static_cast<float>(kRingSize + 1000 - 2048 + i));
    std::vector<float> whole(kRingSize + 10);  // longer than the ring: the oldest part is silence
    snapshot(*ring, whole);
    EXPECT_EQ(whole[9], 0.0f);
    EXPECT_EQ(whole[10], 1000.0f);
    EXPECT_EQ(whole.back(), static_cast<float>(kRingSize + 999));
}

struct Overtaker {
    SampleRing* ring;
    int overtakes;  // how many copies the producer spoils
    int64_t next;
};

void overtakeOnce(void* context) {
    auto& o = *static_cast<Overtaker*>(context);
    if (o.overtakes-- <= 0) return;
    appendRamp(*o.ring, o.next, kRingSize);  // a full turn of the ring while the reader copies
    o.next += kRingSize;
}

TEST(SampleRing, OvertakenReaderRetriesAtMostEightTimes) {
    auto ring = std::make_unique<SampleRing>();
    appendRamp(*ring, 0, 4096);
    std::vector<float> out(1024);

    Overtaker once{ring.get(), 1, 4096};
    EXPECT_EQ(snapshotWithHook(*ring, out, overtakeOnce, &once), 2);
    EXPECT_EQ(out.back(), static_cast<float>(4096 + kRingSize - 1));  // the repeated copy is the fresh one

    Overtaker always{ring.get(), 100, once.next};
    EXPECT_EQ(snapshotWithHook(*ring, out, overtakeOnce, &always), 8);
    EXPECT_EQ(always.overtakes, 100 - 8);

    Overtaker never{ring.get(), 0, always.next};
    EXPECT_EQ(snapshotWithHook(*ring, out, overtakeOnce, &never), 1);
}

TEST(SampleRing, ReaderRacingAProducerSeesConsecutiveSamples) {
    auto ring = std::make_unique<SampleRing>();
    std::atomic<bool> done{false};
    std::thread producer([&] {
        int64_t next = 0;
        for (int round = 0; round < 4000; ++round) {
            appendRamp(*ring, next, 480);
            next += 480;
        }
        done = true;
    });
    std::vector<float> out(2048);
    int checked = 0;
    while (!done) {
        snapshot(*ring, out);
        // Values fit a float exactly up to 2^24; the producer writes fewer.
        for (size_t i = 1; i < out.size(); ++i) {
            if (out[i - 1] == 0.0f && out[i] == 0.0f) continue;  // not yet written
            ASSERT_EQ(out[i], out[i - 1] + 1.0f) << i;
        }
        ++checked;
    }
    producer.join();
    EXPECT_GT(checked, 0);
}

}  // namespace
