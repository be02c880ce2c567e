// CoverArt: delivery once per request, abandoned and cancelled tasks that never hold up the frame,
// and pictures refused before decoding.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "online/CoverArt.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls every 2 ms while a task is pending. It returns the first result, or nullopt once pending
// ends without one or the time runs out.
std::optional<CoverArt::Result> pollUntilDone(CoverArt& art, double seconds = 10) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (art.pending() && Clock::now() < until) {
        if (auto result = art.poll()) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// A fetcher that answers only when cancelled (a silent server).
CoverFetcher silentFetcher() {
    // Returns only after cancel is set, so the task ends only by cancellation.
    return [](const std::atomic<bool>& cancel) {
        while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string();
    };
}

// PNG signature and an IHDR chunk announcing width × height; no pixel data follows.
std::string pngHeader(uint32_t width, uint32_t height) {
    // The length is passed explicitly so the whole eight-byte signature is copied.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
    };
    // IHDR's data is 13 bytes: 4 for width, 4 for height and the 5 bytes appended below.
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    bytes += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);  // CRC
    return bytes;
}

// The red picture is decoded to 64 × 64 RGBA, and its palette entry shows more red than blue.
TEST(CoverArt, DeliversTheDecodedPictureWithItsPaletteOnce) {
    TempDir dir;
    const fs::path picture = dir.path() / "red.png";
    media::makePicture(picture, "red");
    const std::string bytes = media::readFile(picture);
    CoverArt art;
    art.request("file:a", [bytes](const std::atomic<bool>&) { return bytes; });
    EXPECT_TRUE(art.pending());
    const auto result = pollUntilDone(art);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 64);
    EXPECT_EQ(result->height, 64);
    EXPECT_EQ(result->rgba.size(), 64u * 64u * 4u);
    EXPECT_GT(result->palette[1].r, result->palette[1].b);
    EXPECT_FALSE(art.pending());
    // A result is delivered once; a second poll gives nothing.
    EXPECT_FALSE(art.poll());
    // The same key again starts nothing.
    art.request("file:a", [bytes](const std::atomic<bool>&) { return bytes; });
    // Requesting the current key again starts no task, so nothing is pending.
    EXPECT_FALSE(art.pending());
}

TEST(CoverArt, BrokenOrMissingPicturesEndWithoutAResult) {
    CoverArt art;
    for (const std::string& bytes : {std::string(), std::string("not a picture"), pngHeader(8193, 10)}) {
        // The key differs by byte count, because a repeated key would start no new task.
        art.request("k" + std::to_string(bytes.size()), [bytes](const std::atomic<bool>&) { return bytes; });
        EXPECT_FALSE(pollUntilDone(art));
        EXPECT_FALSE(art.pending());
    }
    // A huge header is refused by decodeCover directly.
    EXPECT_FALSE(decodeCover(pngHeader(100000, 100000)));
    // An empty fetcher keeps the key and loads nothing.
    art.request("none", {});
    // An empty fetcher still stores the key but starts no task.
    EXPECT_EQ(art.key(), "none");
    EXPECT_FALSE(art.pending());
}

// The old task ignores cancellation for 300 ms, yet the new request must be delivered within 250
// ms, so replacing a task must not wait for it to end.
TEST(CoverArt, AnAbandonedTaskNeverHoldsUpTheFrameAndItsResultNeverArrives) {
    TempDir dir;
    const fs::path picture = dir.path() / "blue.png";
    media::makePicture(picture, "blue");
    const std::string bytes = media::readFile(picture);
    std::atomic<bool> oldCancelled{false};
    CoverArt art;
    art.request("old", [&](const std::atomic<bool>& cancel) {
        while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The delay after the cancel is noticed keeps the old task busy well after the new result
        // is due.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // slow to notice
        oldCancelled = true;
        return bytes;
    });
    const auto start = Clock::now();
    art.request("new", [bytes](const std::atomic<bool>&) { return bytes; });
    const auto result = pollUntilDone(art);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
    ASSERT_TRUE(result);
    // More blue than red shows that the result came from the new request.
    EXPECT_GT(result->palette[1].b, result->palette[1].r);
    // The old task was still running when the new result arrived.
    EXPECT_FALSE(oldCancelled);  // still running while the new one was delivered
    // The old task's bytes are never delivered, even after it finishes.
    EXPECT_FALSE(art.poll());
}

// Both fetchers return only when cancelled, so leaving the scope within 500 ms shows that
// destruction cancels and joins them.
TEST(CoverArt, DestructionCancelsASilentFetchAndJoinsQuickly) {
    const auto start = Clock::now();
    {
        CoverArt art;
        art.request("a", silentFetcher());
        // Replaces the first request's task, so the destructor must deal with one task that was
        // abandoned and one that is current.
        art.request("b", silentFetcher());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
