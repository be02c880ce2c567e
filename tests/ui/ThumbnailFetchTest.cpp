// The thumbnail cache's own loader against the loopback fixture: a picture over 1 MiB gives no
// thumbnail, a small one does, and the cache goes at once while a download hangs.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "FixtureServer.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "net/Http.h"
#include "render/ImageTexture.h"
#include "ui/ImageTextures.h"
#include "ui/ThumbnailCache.h"

namespace {

// Texture stub whose ids count up from 1, so an id is never 0 and the tests can read a 0 from
// requestUrl as no thumbnail. destroy has nothing to free.
class CountingTextures final : public ImageTextures {
public:
    unsigned create(const DecodedImage&) override { return ++made; }
    void destroy(unsigned) override {}
    unsigned made = 0;
};

// Registered once for the whole test program: HTTP is set up before any test runs and shut down
// after all of them. no_proxy keeps requests to the loopback fixture away from any proxy set in
// the environment.
class HttpOnce : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ASSERT_EQ(http::initialize(), "");
    }
    void TearDown() override { http::shutdown(); }
};
::testing::Environment* const kHttp = ::testing::AddGlobalTestEnvironment(new HttpOnce);

// Polls up to 5000 times, 1 ms apart, so for at least about five seconds. pump runs on this thread
// each round so that finished downloads are taken in. Returns whether the key is done, so callers
// can assert on it.
bool pumpUntilDone(ThumbnailCache& cache, const std::string& key) {
    for (int i = 0; i < 5000 && !cache.done(key); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cache.pump();
    }
    return cache.done(key);
}

TEST(ThumbnailFetch, APictureOverOneMebibyteGivesNoThumbnail) {
    TempDir dir;
    const fs::path small = dir.path() / "small.png";
    media::makePicture(small, "red");
    // A valid picture padded past 1 MiB (decoders ignore what follows the end of the PNG).
    const fs::path large = dir.path() / "large.png";
    {
        std::ofstream out(large, std::ios::binary);
        // 1048577 zero bytes is one byte over 1 MiB. With the PNG in front, the file is past the
        // limit whatever the small picture's size.
        out << media::readFile(small) << std::string(1048577, '\0');
    }
    FixtureServer server(R"({"routes": {"/small.png": {"body_file": ")" + small.string() +
                         R"("}, "/large.png": {"body_file": ")" + large.string() + R"("}}})");
    CountingTextures textures;
    ThumbnailCache cache(textures);
    // Both requests go out before any pumping, so the two downloads are in flight together.
    cache.requestUrl(server.url("/large.png"));
    cache.requestUrl(server.url("/small.png"));
    ASSERT_TRUE(pumpUntilDone(cache, "url:" + server.url("/large.png")));
    ASSERT_TRUE(pumpUntilDone(cache, "url:" + server.url("/small.png")));
    // Once a key is done, a repeat request answers from the cache: 0 for the oversize picture and
    // a texture id for the small one.
    EXPECT_EQ(cache.requestUrl(server.url("/large.png")), 0u);
    EXPECT_NE(cache.requestUrl(server.url("/small.png")), 0u);
    EXPECT_EQ(cache.size("url:" + server.url("/small.png")).width, 64);
}

TEST(ThumbnailFetch, DestructionDuringASilentDownloadTakesUnderASecond) {
    FixtureServer server(R"({"routes": {"/silent.png": {"silent": true}}})");
    CountingTextures textures;
    auto cache = std::make_unique<ThumbnailCache>(textures);
    cache->requestUrl(server.url("/silent.png"));
    // The silent route never answers, so the destruction below must not wait for a reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the request is on its way
    const auto start = std::chrono::steady_clock::now();
    cache.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
