// The thumbnail cache with a fake loader and fake textures: the bound on textures while scrolling,
// reloads, addresses that start nothing, failures kept until invalidated, the job limit with the
// newest served first, deferred texture deletion, and the shrink's sizes and means.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "render/ImageTexture.h"
#include "ui/ImageTextures.h"
#include "ui/ThumbnailCache.h"
#include "ui/ThumbnailShrink.h"

namespace {

class FakeTextures final : public ImageTextures {
public:
    unsigned create(const DecodedImage& image) override {
        sizes[next] = {image.width, image.height};
        return next++;
    }
    void destroy(unsigned id) override {
        if (id) sizes.erase(id);
    }
    std::map<unsigned, std::pair<int, int>> sizes;
    unsigned next = 1;
};

// Hands out one picture for every job (or nothing for keys in `failing`), counting the calls.
struct FakeLoader {
    std::string picture;
    std::mutex mutex;
    std::vector<std::string> calls;
    std::set<std::string> failing;
    std::atomic<bool> hold{false};

    ThumbnailLoader loader() {
        return [this](const ThumbnailJob& job, const std::atomic<bool>& stop) {
            while (hold && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(mutex);
            calls.push_back(job.key);
            return failing.count(job.key) ? std::string() : picture;
        };
    }
    size_t count(const std::string& key) {
        std::lock_guard lock(mutex);
        return size_t(std::count(calls.begin(), calls.end(), key));
    }
    size_t total() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        media::makePicture(dir.path() / "cover.png", "red");
        loader.picture = media::readFile(dir.path() / "cover.png");
    }
    // Pumps until `key` has finished loading.
    bool pumpUntilDone(ThumbnailCache& cache, const std::string& key) {
        for (int i = 0; i < 2000 && !cache.done(key); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cache.pump();
        }
        return cache.done(key);
    }
    static std::string album(int i) { return "/music/album" + std::to_string(i) + "/01.mp3"; }

    TempDir dir;
    FakeTextures textures;
    FakeLoader loader;
};

TEST_F(ThumbnailCacheTest, ScrollingThroughFiveHundredAlbumsKeepsAtMost160TexturesAndReloadsOnTheWayBack) {
    ThumbnailCache cache(textures, loader.loader());
    size_t most = 0;
    auto show = [&](int first) {
        // One screen of 20 covers, asked for every frame until all are there.
        for (int frame = 0; frame < 3000; ++frame) {
            cache.pump();
            most = std::max(most, textures.sizes.size());
            bool all = true;
            for (int i = first; i < first + 20; ++i) all &= cache.request(album(i)) != 0;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    };
    for (int first = 0; first + 20 <= 500; first += 20) ASSERT_TRUE(show(first)) << first;
    EXPECT_LE(cache.entryCount(), ThumbnailCache::kMaxEntries);
    EXPECT_LE(most, ThumbnailCache::kMaxEntries + 20);  // plus the ones waiting for the next pump
    cache.pump();
    EXPECT_LE(textures.sizes.size(), ThumbnailCache::kMaxEntries);
    EXPECT_EQ(loader.count(album(0)), 1u);
    ASSERT_TRUE(show(0));
    EXPECT_EQ(loader.count(album(0)), 2u);
    EXPECT_EQ(loader.count(album(499)), 1u);
}

TEST_F(ThumbnailCacheTest, OnlyWebAddressesStartADownload) {
    ThumbnailCache cache(textures, loader.loader());
    for (const char* address : {"", "ftp://example.org/logo.png", "example.org/logo.png", "file:///etc/passwd",
                                "javascript:alert(1)", "HTTP//x"})
        EXPECT_EQ(cache.requestUrl(address), 0u) << address;
    EXPECT_EQ(cache.request(""), 0u);
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.requestUrl("https://example.org/logo.png"), 0u);
    ASSERT_TRUE(pumpUntilDone(cache, "url:https://example.org/logo.png"));
    EXPECT_NE(cache.requestUrl("https://example.org/logo.png"), 0u);
    EXPECT_EQ(loader.total(), 1u);
}

TEST_F(ThumbnailCacheTest, AFailureIsKeptUntilInvalidatedAndTexturesGoInTheNextPump) {
    ThumbnailCache cache(textures, loader.loader());
    loader.failing.insert("/music/none.mp3");
    cache.request("/music/none.mp3");
    ASSERT_TRUE(pumpUntilDone(cache, "/music/none.mp3"));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(cache.request("/music/none.mp3"), 0u);
        cache.pump();
    }
    EXPECT_EQ(loader.count("/music/none.mp3"), 1u);
    cache.invalidate("/music/none.mp3");
    cache.request("/music/none.mp3");
    ASSERT_TRUE(pumpUntilDone(cache, "/music/none.mp3"));
    EXPECT_EQ(loader.count("/music/none.mp3"), 2u);

    // A loaded texture that is invalidated stays alive until the next pump.
    cache.request("/music/a.mp3");
    ASSERT_TRUE(pumpUntilDone(cache, "/music/a.mp3"));
    const unsigned texture = cache.request("/music/a.mp3");
    ASSERT_NE(texture, 0u);
    cache.invalidate("/music/a.mp3");
    EXPECT_TRUE(textures.sizes.count(texture));
    cache.pump();
    EXPECT_FALSE(textures.sizes.count(texture));
}

TEST_F(ThumbnailCacheTest, TheNewestJobIsServedFirstAndThe401stDropsTheOldest) {
    ThumbnailCache cache(textures, loader.loader());
    loader.hold = true;
    cache.request("/busy.mp3");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker waits inside the busy job
    for (int i = 0; i <= 400; ++i) {
        cache.request("/q/" + std::to_string(i) + ".mp3");
        if (i % 100 == 0) cache.pump();  // a new frame now and then: older entries may go
    }
    loader.hold = false;
    // The busy job and 400 queued ones: "/q/0.mp3" was dropped.
    for (int i = 0; i < 5000 && loader.total() < 401; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(loader.mutex);
    ASSERT_EQ(loader.calls.size(), 401u);
    EXPECT_EQ(loader.calls[0], "/busy.mp3");
    EXPECT_EQ(loader.calls[1], "/q/400.mp3");
    EXPECT_EQ(std::count(loader.calls.begin(), loader.calls.end(), "/q/0.mp3"), 0);
}

TEST(ThumbnailShrink, SizesInIntegers) {
    const struct {
        int w, h, tw, th;
    } cases[] = {{1200, 800, 160, 106}, {100, 100, 100, 100}, {160, 160, 160, 160}, {161, 161, 160, 160},
                 {800, 1200, 106, 160}, {5000, 1, 160, 1},    {3, 9000, 1, 160}};
    for (const auto& c : cases) {
        const ThumbnailSize size = thumbnailSize(c.w, c.h);
        EXPECT_EQ(size.width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.th) << c.w << "x" << c.h;
    }
    for (int side = 161; side <= 5000; ++side) {
        ASSERT_EQ(thumbnailSize(side, side / 2 + 1).width, 160) << side;
        ASSERT_EQ(thumbnailSize(side / 3 + 1, side).height, 160) << side;
    }
}

TEST(ThumbnailShrink, EverySourcePixelCountsOnceInTheMeans) {
    // 1-pixel checkerboard of 0 and 254 at 320 × 320: every 2 × 2 block averages to 127.
    DecodedImage board;
    board.width = board.height = 320;
    board.rgba.resize(320 * 320 * 4);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 320; ++x)
            for (int c = 0; c < 4; ++c) board.rgba[size_t(y * 320 + x) * 4 + c] = (x + y) % 2 ? 254 : 0;
    const DecodedImage small = shrinkToThumbnail(board);
    ASSERT_EQ(small.width, 160);
    for (uint8_t v : small.rgba) ASSERT_EQ(v, 127);

    // 1200 × 800 with a bright left third: the total brightness is kept within rounding.
    DecodedImage wide;
    wide.width = 1200;
    wide.height = 800;
    wide.rgba.assign(size_t(1200) * 800 * 4, 0);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 400; ++x) wide.rgba[size_t(y * 1200 + x) * 4] = 240;
    const DecodedImage thumb = shrinkToThumbnail(wide);
    ASSERT_EQ(thumb.width, 160);
    ASSERT_EQ(thumb.height, 106);
    double sum = 0;
    for (size_t i = 0; i < thumb.rgba.size(); i += 4) sum += thumb.rgba[i];
    EXPECT_NEAR(sum / (160 * 106), 80.0, 1.5);
    // A 100 × 100 picture is kept as it is.
    DecodedImage keep;
    keep.width = keep.height = 100;
    keep.rgba.assign(100 * 100 * 4, 7);
    EXPECT_EQ(shrinkToThumbnail(keep).rgba, keep.rgba);
}

}  // namespace
