// The lyrics service: a request per key, results taken by polling, late results of an earlier
// key dropped, the online switch, and cancelling at a silent server.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LyricsFixture.h"
#include "lyrics/LyricsService.h"

using namespace lyricstest;

namespace {

// Each test gets a fresh fixture and so a fresh dir_, and every service below stores under its own
// "lyrics" folder there, so nothing one test leaves behind reaches the next.
class LyricsServiceTest : public ::testing::Test {
protected:
    // Polls like the frame loop until the state leaves Searching.
    bool pollUntilSettled(LyricsService& service) {
        // poll() runs on every check because a finished lookup only shows in state() after a poll;
        // a false result means the state was still Searching when waitUntil gave up.
        return waitUntil([&] {
            service.poll();
            return service.state() != LyricsService::Searching;
        });
    }
    TempDir dir_;
};

TEST_F(LyricsServiceTest, ARequestIsLookedUpOnceAndPolledIn) {
    FixtureServer server(R"({"routes": {
      "/api/get": {"body_json": {"syncedLyrics": "[00:01.00]now playing"}}
    }})");
    useService(server);
    LyricsService service(dir_.path() / "lyrics");
    EXPECT_EQ(service.state(), LyricsService::Idle);
    // Right after request() the state is already Searching and key() is set, before any poll and
    // before the server has answered.
    service.request("track-1", "Artist", "Title", "Album", 180, {});
    EXPECT_EQ(service.state(), LyricsService::Searching);
    EXPECT_EQ(service.key(), "track-1");
    ASSERT_TRUE(pollUntilSettled(service));
    EXPECT_EQ(service.state(), LyricsService::Found);
    EXPECT_EQ(service.lyrics().lines.at(0).text, "now playing");
    // The same key again starts nothing.
    service.request("track-1", "Artist", "Title", "Album", 180, {});
    EXPECT_EQ(service.state(), LyricsService::Found);
    // One logged request after two calls with "track-1" shows that the repeated key never reached
    // the server.
    EXPECT_EQ(requests(server).size(), 1u);

    // reset() clears the key and the lyrics as well as the state, so a later request for "track-1"
    // would be looked up again.
    service.reset();
    EXPECT_EQ(service.state(), LyricsService::Idle);
    EXPECT_EQ(service.key(), "");
    EXPECT_TRUE(service.lyrics().empty());
}

TEST_F(LyricsServiceTest, ALateResultOfAnEarlierKeyIsDropped) {
    // The Slow route holds back its response head for 0.6 s, so its answer arrives only after the
    // Fast one has been taken in.
    FixtureServer server(R"({"routes": {
      "/api/get?artist_name=A&track_name=Slow": {"delay_head": 0.6,
                                                 "body_json": {"syncedLyrics": "[00:01.00]old track"}},
      "/api/get?artist_name=A&track_name=Fast": {"body_json": {"syncedLyrics": "[00:01.00]new track"}}
    }})");
    useService(server);
    LyricsService service(dir_.path() / "lyrics");
    service.request("slow", "A", "Slow", "", 0, {});
    // Waiting until the server has logged the slow request makes sure it is really in flight when
    // the key changes; otherwise no late answer would ever come back.
    ASSERT_TRUE(waitUntil([&] { return requests(server).size() == 1; }));
    service.request("fast", "A", "Fast", "", 0, {});
    ASSERT_TRUE(pollUntilSettled(service));
    EXPECT_EQ(service.lyrics().lines.at(0).text, "new track");
    // Well past the slow answer: the current lyrics stay.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < until) {
        service.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(service.state(), LyricsService::Found);
    EXPECT_EQ(service.lyrics().lines.at(0).text, "new track");
}

TEST_F(LyricsServiceTest, WithOnlineLookupsOffNothingIsAsked) {
    FixtureServer server(R"({"routes": {"/api/get": {"body_json": {"plainLyrics": "words"}}}})");
    useService(server);
    LyricsService service(dir_.path() / "lyrics");
    // With online lookups off, the lookup still settles, but as Nothing, and the server log stays
    // empty.
    service.setAllowOnline(false);
    service.request("k", "Artist", "Title", "", 0, {});
    ASSERT_TRUE(pollUntilSettled(service));
    EXPECT_EQ(service.state(), LyricsService::Nothing);
    EXPECT_TRUE(requests(server).empty());

    service.setAllowOnline(true);
    // A new key is needed here, since requesting "k" again would start nothing, as the first test
    // shows for a repeated key.
    service.request("k2", "Artist", "Title", "", 0, {});
    ASSERT_TRUE(pollUntilSettled(service));
    EXPECT_EQ(service.state(), LyricsService::Found);
}

TEST_F(LyricsServiceTest, ResetAndDestructionAtASilentServerReturnWithinASecond) {
    // The silent route never answers, so only cancelling can end these lookups.
    FixtureServer server(R"({"routes": {"/api/get": {"silent": true}}})");
    useService(server);
    auto service = std::make_unique<LyricsService>(dir_.path() / "lyrics");
    service->request("a", "A", "One", "", 0, {});
    ASSERT_TRUE(waitUntil([&] { return requests(server).size() == 1; }));
    service->request("b", "A", "Two", "", 0, {});  // the first is cancelled, not joined yet
    ASSERT_TRUE(waitUntil([&] { return requests(server).size() == 2; }));
    auto start = std::chrono::steady_clock::now();
    // Two lookups are outstanding at a server that never replies, so this bound holds only if
    // reset() does not wait for them to finish.
    service->reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(service->state(), LyricsService::Idle);

    service->request("c", "A", "Three", "", 0, {});
    ASSERT_TRUE(waitUntil([&] { return requests(server).size() == 3; }));
    start = std::chrono::steady_clock::now();
    // Resetting the unique_ptr destroys the service while lookup "c" is pending, so the time check
    // covers the destructor too.
    service.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
