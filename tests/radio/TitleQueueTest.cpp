// Stream titles wait for the decoder to reach their bytes, then for the listener to hear their
// frame; a seek starts over with the title in force there.
#include <gtest/gtest.h>

#include "radio/TitleQueue.h"

namespace {

TEST(TitleQueue, ATitleShowsWhenTheFrameAfterItsBytesIsHeard) {
    TitleQueue queue;
    queue.addAtByte(1000, "A");
    queue.addAtByte(5000, "B");
    queue.frameDecoded(0, 0);
    queue.frameDecoded(900, 1152);
    EXPECT_EQ(queue.waitingForBytes(), 2u);
    queue.frameDecoded(1318, 2304);  // the first frame at or after byte 1000
    EXPECT_EQ(queue.waitingForBytes(), 1u);
    EXPECT_FALSE(queue.advance(2303));
    EXPECT_EQ(queue.current(), "");
    EXPECT_TRUE(queue.advance(2304));
    EXPECT_EQ(queue.current(), "A");
    EXPECT_FALSE(queue.advance(100000)) << "B's bytes are not decoded yet";
    queue.frameDecoded(5000, 9000);  // a frame right at the title's byte
    EXPECT_TRUE(queue.advance(9000));
    EXPECT_EQ(queue.current(), "B");
}

TEST(TitleQueue, SeveralTitlesHeardAtOnceLeaveTheNewest) {
    TitleQueue queue;
    queue.addAtByte(10, "A");
    queue.addAtByte(20, "B");
    queue.addAtByte(30, "A");
    queue.frameDecoded(15, 100);
    queue.frameDecoded(40, 200);
    EXPECT_TRUE(queue.advance(500));
    EXPECT_EQ(queue.current(), "A");
    EXPECT_EQ(queue.waitingForFrames(), 0u);
}

TEST(TitleQueue, ASeekStartsOverWithTheTitleInForce) {
    TitleQueue queue;
    queue.addAtByte(10, "Alt");
    queue.frameDecoded(10, 0);
    queue.advance(0);
    queue.reset("Davor", 4096, {{70000, "Danach"}});
    EXPECT_EQ(queue.current(), "Alt") << "until the new position is heard";
    EXPECT_TRUE(queue.advance(4096));
    EXPECT_EQ(queue.current(), "Davor");
    queue.frameDecoded(70100, 8192);
    EXPECT_TRUE(queue.advance(8192));
    EXPECT_EQ(queue.current(), "Danach");
}

}  // namespace
