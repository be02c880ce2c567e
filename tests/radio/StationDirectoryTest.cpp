// The station directory client, the reachability check and click counting against the loopback
// fixture server standing in for the directory (PULSORIA_RADIO_API) and for stations.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "RadioTestSupport.h"
#include "TempDir.h"
#include "player/MediaController.h"
#include "radio/StationCheck.h"
#include "radio/StationDirectory.h"

namespace {

using radiotest::waitUntil;
using Clock = std::chrono::steady_clock;

// An address the tests expect to refuse connections. TearDown points PULSORIA_RADIO_API back at
// it, so a directory made after a test does not use that test's stopped server.
constexpr const char* kClosedPort = "http://127.0.0.1:9";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Collects the logged request targets (path and query) that start with `prefix`, in logged order.
// A line that is not JSON yields an empty target, which matches only an empty prefix.
std::vector<std::string> targets(const FixtureServer& server, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& line : server.requestLog()) {
        const auto value = net::parseJson(line);
        const std::string target = value ? net::getString(*value, "target") : std::string();
        if (target.starts_with(prefix)) out.push_back(target);
    }
    return out;
}

// A loopback port whose listen queue is full and never accepted from: a further connection
// attempt waits in the handshake, as one to an unresponsive host does.
class HangingPort {
public:
    // A backlog of 0 plus four non-blocking connects that are never accepted fill the queue, so a
    // later connect hangs in the handshake. Results of connect are ignored because non-blocking
    // connects return before the handshake completes.
    HangingPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // If binding, listening or reading the port fails, port_ stays 0 and no fillers are
        // opened.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        for (int& client : fillers_) {
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        // Gives the kernel time to queue the four attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the queue fills
    }
    ~HangingPort() {
        for (const int client : fillers_) ::close(client);
        ::close(listener_);
    }
    // A copy would close the same descriptors a second time.
    HangingPort(const HangingPort&) = delete;
    HangingPort& operator=(const HangingPort&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    int fillers_[4] = {-1, -1, -1, -1};
};

bool finished(const StationDirectory& directory) {
    return directory.searchState() != SearchState::Searching;
}

// The HTTP library is initialised once for the suite; each test that calls serve() gets its own
// server.
class Directory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { radiotest::initializeHttp(); }
    static void TearDownTestSuite() { http::shutdown(); }

    // Starts the directory stand-in and points PULSORIA_RADIO_API at it.
    void serve(const std::string& routes) {
        // The server must live as long as the test, since the directory reads its address from the
        // environment.
        server_ = std::make_unique<FixtureServer>(R"({"routes": )" + routes + "}");
        ::setenv(kRadioApiVariable, server_->url("").c_str(), 1);
    }
    void TearDown() override { ::setenv(kRadioApiVariable, kClosedPort, 1); }

    std::unique_ptr<FixtureServer> server_;
};

// ---- search ----

TEST_F(Directory, QueryCarriesOrderAndFiltersByteForByte) {
    // Every search gets an empty list, so only the request line is under test.
    serve(R"({"/json/stations/search": {"body": "[]"}})");
    StationDirectory directory;
    // False while PULSORIA_RADIO_API is set, as the click test below also checks.
    EXPECT_FALSE(directory.countsClicks());
    // Sent with every search: MP3 only, broken stations hidden, at most 120 results.
    const std::string base = "/json/stations/search?codec=MP3&hidebroken=true&limit=120";
    // The default order is clickcount, descending. The name is trimmed and percent-encoded (space
    // %20, & %26, UTF-8 Ö %C3%96, / %2F). Order 1 sorts by name ascending and 2 by bitrate
    // descending. A blank name, a negative minimum bitrate and the unknown order 7 all fall back
    // to the default query.
    const std::vector<std::pair<SearchFilter, std::string>> cases = {
        {{}, base + "&order=clickcount&reverse=true"},
        {{.name = "  Rock & Roll ", .order = 1}, base + "&order=name&name=Rock%20%26%20Roll"},
        {{.name = "Österreich/Ö3", .countrycode = "AT", .order = 0},
         base + "&order=clickcount&reverse=true&name=%C3%96sterreich%2F%C3%963&countrycode=AT"},
        {{.countrycode = "DE", .tag = "world music", .bitrateMin = 128, .order = 2},
         base + "&order=bitrate&reverse=true&countrycode=DE&tag=world%20music&bitrateMin=128"},
        {{.name = "   ", .bitrateMin = -64, .order = 7}, base + "&order=clickcount&reverse=true"},
    };
    // Waiting for each search to finish keeps the requests in the order of the cases.
    for (const auto& [filter, expected] : cases) {
        directory.search(filter);
        ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
        EXPECT_EQ(directory.searchState(), SearchState::Ready);
    }
    const std::vector<std::string> sent = targets(*server_, "/json/stations/search");
    ASSERT_EQ(sent.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(sent[i], cases[i].second);
}

TEST_F(Directory, ResultsKeepOnlyMp3StationsOncePerUrl) {
    // Kept: url_resolved when present and not empty, else url, with the codec MP3 in any letter
    // case. Dropped: AAC, no codec, "Twice" (its resolved address repeats the first station's), an
    // empty name, an ftp address, and the entries that are not objects.
    serve(R"({"/json/stations/search": {"body_json": [
        {"name": "  Resolved \t", "url": "http://a.example/pls", "url_resolved": "http://a.example/live",
         "codec": "MP3", "bitrate": 128, "countrycode": "DE", "tags": "pop,rock", "stationuuid": "u-1",
         "favicon": "http://a.example/logo.png", "homepage": "http://a.example/"},
        {"name": "Fallback", "url": "https://b.example/live", "url_resolved": "", "codec": "mp3"},
        {"name": "No resolved field", "url": "http://c.example/live", "codec": "Mp3"},
        {"name": "Aac", "url": "http://d.example/live", "codec": "AAC"},
        {"name": "No codec", "url": "http://e.example/live"},
        {"name": "Twice", "url": "http://x.example/other", "url_resolved": "http://a.example/live", "codec": "MP3"},
        {"name": "", "url": "http://f.example/live", "codec": "MP3"},
        {"name": "Ftp", "url": "ftp://g.example/live", "codec": "MP3"},
        {"name": "Odd fields", "url": "http://h.example/live", "codec": "MP3", "bitrate": "128", "tags": 5},
        "not an object", 17
    ]}})");
    StationDirectory directory;
    directory.search({});
    ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
    ASSERT_EQ(directory.searchState(), SearchState::Ready);
    const std::vector<Station> results = directory.results();
    std::vector<std::string> urls;
    for (const Station& s : results) urls.push_back(s.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://a.example/live", "https://b.example/live",
                                              "http://c.example/live", "http://h.example/live"}));
    const Station& first = results[0];
    // The name is trimmed of spaces and the tab.
    EXPECT_EQ(first.name, "Resolved");
    EXPECT_EQ(first.bitrate, 128);
    EXPECT_EQ(first.countrycode, "DE");
    EXPECT_EQ(first.tags, "pop,rock");
    EXPECT_EQ(first.stationuuid, "u-1");
    EXPECT_EQ(first.favicon, "http://a.example/logo.png");
    EXPECT_EQ(first.homepage, "http://a.example/");
    // "Odd fields" has a string bitrate and numeric tags; both fall back to empty values while the
    // station itself is kept.
    EXPECT_EQ(results[3].bitrate, 0);
    EXPECT_EQ(results[3].tags, "");
    // No status text is shown once results exist.
    EXPECT_STREQ(searchStatusText(directory.searchState(), results.size()), "");
}

TEST_F(Directory, EmptyBodyMovesOnAndCarriesThePreviousError) {
    // "/missing" answers 404 with a body, which still counts as an empty answer.
    serve(R"({"/empty/json/stations/search": {"body": ""},
              "/missing/json/stations/search": {"status": 404, "body": "[]"},
              "/good/json/stations/search": {"body": "[{\"name\": \"Da\", \"url\": \"http://da.example/\", \"codec\": \"MP3\"}]"}})");
    {
        // A refused connection, then an empty answer: the refusal's text is the failure.
        StationDirectory directory({kClosedPort, {server_->url("/empty")}, false});
        directory.search({});
        ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
        EXPECT_EQ(directory.searchState(), SearchState::Failed);
        const std::string error = directory.searchError();
        EXPECT_FALSE(error.empty());
        // The error is the refused connection's own text, not kNoDirectoryText.
        EXPECT_NE(error, kNoDirectoryText);
        EXPECT_TRUE(directory.results().empty());
        // The status text depends only on the state and the result count.
        EXPECT_STREQ(searchStatusText(SearchState::Failed, 0), "Senderliste nicht erreichbar.");
    }
    {
        // Only empty answers (a 404 counts as one): the first text stays.
        StationDirectory directory({server_->url("/empty"), {server_->url("/missing")}, false});
        directory.search({});
        ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
        EXPECT_EQ(directory.searchState(), SearchState::Failed);
        EXPECT_EQ(directory.searchError(), kNoDirectoryText);
    }
    {
        // Servers in order: the first answer with a body wins.
        StationDirectory directory(
            {server_->url("/empty"), {kClosedPort, server_->url("/good"), server_->url("/missing")}, false});
        directory.search({});
        ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
        EXPECT_EQ(directory.searchState(), SearchState::Ready);
        ASSERT_EQ(directory.results().size(), 1u);
        EXPECT_EQ(directory.searchError(), "");
        // /missing comes after /good in this block's list, so its single logged request came from
        // the previous block.
        EXPECT_EQ(targets(*server_, "/missing").size(), 1u) << "only the previous block asked it";
    }
}

TEST_F(Directory, AllServersFailingGivesTheFailedStateAndItsText) {
    // None of these four loopback ports is expected to answer.
    StationDirectory directory(
        {kClosedPort, {"http://127.0.0.1:1", "http://127.0.0.1:7", "http://127.0.0.1:13"}, true});
    directory.search({.name = "jazz"});
    // Checked while the search runs; searchStatusText takes only the state and the count.
    EXPECT_STREQ(searchStatusText(SearchState::Searching, 0), "Suche läuft …");
    ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
    EXPECT_EQ(directory.searchState(), SearchState::Failed);
    EXPECT_FALSE(directory.searchError().empty());
    EXPECT_STREQ(searchStatusText(directory.searchState(), directory.results().size()),
                 "Senderliste nicht erreichbar.");
    // Ready with no results gets its own text.
    EXPECT_STREQ(searchStatusText(SearchState::Ready, 0), "Keine MP3-Sender gefunden.");
}

TEST_F(Directory, NewSearchCancelsTheRunningOne) {
    // The exact target with name=slow matches the silent route; every other search matches the
    // plain path route.
    serve(R"({"/json/stations/search?codec=MP3&hidebroken=true&limit=120&order=clickcount&reverse=true&name=slow":
                  {"silent": true},
              "/json/stations/search": {"body": "[{\"name\": \"Schnell\", \"url\": \"http://fast.example/\", \"codec\": \"MP3\"}]"}})");
    StationDirectory directory;
    directory.search({.name = "slow"});
    // The slow request has reached the server, so that search is now blocked waiting for an
    // answer.
    ASSERT_TRUE(waitUntil([&] { return targets(*server_, "/json/stations/search").size() == 1; }, 10));
    const auto start = Clock::now();
    directory.search({.name = "fast"});
    // search() must cancel the waiting search and start the new one quickly.
    EXPECT_LT(secondsSince(start), 0.5) << "the silent search was not cancelled";
    ASSERT_TRUE(waitUntil([&] { return finished(directory); }, 10));
    ASSERT_EQ(directory.searchState(), SearchState::Ready);
    ASSERT_EQ(directory.results().size(), 1u);
    EXPECT_EQ(directory.results()[0].name, "Schnell");

    // Destruction cancels a search that waits for an answer.
    auto waiting = std::make_unique<StationDirectory>();
    waiting->search({.name = "slow"});
    // The third request: slow, fast, then this slow one.
    ASSERT_TRUE(waitUntil([&] { return targets(*server_, "/json/stations/search").size() == 3; }, 10));
    const auto gone = Clock::now();
    waiting.reset();
    EXPECT_LT(secondsSince(gone), 0.5);
}

TEST_F(Directory, CancelEndsAWaitingConnection) {
    HangingPort hanging;
    // The search, the list download and the click all go to the hanging port.
    auto directory = std::make_unique<StationDirectory>(DirectoryAddresses{hanging.url(), {}, true});
    directory->search({});
    directory->loadLists(false);
    directory->countClick("waiting");
    // One second for each attempt to settle into waiting in the handshake.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(directory->searchState(), SearchState::Searching) << "the connection should still wait";
    EXPECT_TRUE(directory->listsDownloading());
    // The destructor cancels the search, the list download and the click, and joins them.
    const auto gone = Clock::now();
    directory.reset();
    EXPECT_LT(secondsSince(gone), 0.5);

    // The reachability check must also end at once when cancelled against the same port.
    StationCheck check;
    check.start({hanging.url()});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(check.running());
    const auto cancelled = Clock::now();
    check.cancel();
    EXPECT_LT(secondsSince(cancelled), 0.5);
}

// ---- countries and genres ----

TEST_F(Directory, CountryAndGenreListsFromTheDirectory) {
    std::string tags = "[";
    // 200 tags from Genre1000 to Genre1199 with counts from 5000 down to 3010.
    for (int i = 0; i < 200; ++i)
        tags += R"({"name": "Genre)" + std::to_string(1000 + i) + R"(", "stationcount": )" +
                std::to_string(5000 - i * 10) + "},";
    // Then words that must not appear despite the top count (radio, FM, Hits, a 2-letter and a
    // 26-letter word), a repeat of Genre1000 with a lower count, and a rare tag.
    tags += R"({"name": "radio", "stationcount": 99999}, {"name": "FM", "stationcount": 99999},
               {"name": "Hits", "stationcount": 99999}, {"name": "ab", "stationcount": 99999},
               {"name": "abcdefghijklmnopqrstuvwxyz", "stationcount": 99999},
               {"name": "Genre1000", "stationcount": 3}, {"name": "zzz-few", "stationcount": 29}])";
    // Countries include a lowercase code, two XQ rows, a three-letter code, an empty name, and
    // counts down to 3.
    serve(R"({"/json/countries?hidebroken=true": {"body_json": [
                 {"iso_3166_1": "fr", "name": "France", "stationcount": 900},
                 {"iso_3166_1": "AT", "name": "Austria", "stationcount": 300},
                 {"iso_3166_1": "BE", "name": "Belgium", "stationcount": 4},
                 {"iso_3166_1": "XQ", "name": "Aaland", "stationcount": 3},
                 {"iso_3166_1": "XQ", "name": "Aaland", "stationcount": 3},
                 {"iso_3166_1": "CH", "name": "Switzerland", "stationcount": 200},
                 {"iso_3166_1": "DEU", "name": "Long code", "stationcount": 50},
                 {"iso_3166_1": "IT", "name": "", "stationcount": 50},
                 {"iso_3166_1": "DE", "name": "Germany", "stationcount": 1000},
                 {"iso_3166_1": "ZZ", "name": "Bogus Land", "stationcount": 10}]},
              "/json/tags?order=stationcount&reverse=true&limit=400&hidebroken=true": {"body_json": )" +
          tags + "}}");

    StationDirectory directory;
    // With true the country names are German, as the checks below show; the built-in lists are
    // returned before the download finishes.
    directory.loadLists(true);
    // The built-in lists are there at once.
    const std::vector<Country> builtIn = directory.countries();
    // 50 built-in countries: DE, AT and CH first, then the rest by name with Ä sorted among A.
    ASSERT_EQ(builtIn.size(), 50u);
    EXPECT_EQ(builtIn[0].name, "Deutschland");
    EXPECT_EQ(builtIn[1].name, "Österreich");
    EXPECT_EQ(builtIn[2].name, "Schweiz");
    EXPECT_EQ(builtIn[3].name, "Ägypten") << "the others by name";
    // 29 built-in tags.
    EXPECT_EQ(directory.tags().size(), 29u);

    ASSERT_TRUE(waitUntil([&] { return !directory.listsDownloading(); }, 10));
    std::vector<std::string> countries;
    for (const Country& c : directory.countries())
        countries.push_back(c.code + " " + c.name + " " + std::to_string(c.stationCount));
    // DE, AT and CH keep their lead and the rest follow by name. Known codes get the built-in
    // German names (fr → FR Frankreich) and unknown ones keep the server's name. The two XQ rows
    // add up to 6, while Belgium (4), DEU and the unnamed IT row are dropped.
    EXPECT_EQ(countries, (std::vector<std::string>{"DE Deutschland 1000", "AT Österreich 300", "CH Schweiz 200",
                                                   "XQ Aaland 6", "ZZ Bogus Land 10", "FR Frankreich 900"}));

    const std::vector<Tag> got = directory.tags();
    // With the listed words dropped, the 150 highest counts remain, Genre1000 to Genre1149, with
    // keys lower-cased and sorted.
    ASSERT_EQ(got.size(), 150u);
    EXPECT_EQ(got.front().key, "genre1000") << "a repeated word keeps its highest count";
    EXPECT_EQ(got.front().label, "Genre1000");
    EXPECT_EQ(got.back().key, "genre1149");
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1].key, got[i].key);
    for (const Tag& tag : got) {
        EXPECT_NE(tag.key, "radio");
        EXPECT_NE(tag.key, "fm");
        EXPECT_NE(tag.key, "hits");
        EXPECT_NE(tag.key, "zzz-few");
        // No key is longer than 24 characters, which excludes the 26-letter word.
        EXPECT_LE(tag.key.size(), 24u);
    }

    // Only once per run.
    directory.loadLists(false);
    EXPECT_EQ(targets(*server_, "/json/countries").size(), 1u);
}

TEST_F(Directory, FailedListDownloadsKeepTheBuiltInLists) {
    // Countries answer an empty list and every tags request gets 500, so both downloads count as
    // failed.
    serve(R"({"/json/countries?hidebroken=true": {"body": "[]"}, "/json/tags": {"prefix": true, "status": 500}})");
    StationDirectory directory;
    directory.loadLists(false);
    ASSERT_TRUE(waitUntil([&] { return !directory.listsDownloading(); }, 10));
    const std::vector<Country> countries = directory.countries();
    ASSERT_EQ(countries.size(), 50u);
    // With false the built-in names are English: Germany first, Argentina fourth.
    EXPECT_EQ(countries[0].name, "Germany");
    EXPECT_EQ(countries[3].name, "Argentina");
    const std::vector<Tag> tags = directory.tags();
    ASSERT_EQ(tags.size(), 29u);
    EXPECT_EQ(tags.back().label, "World music");
}

// ---- click counting ----

TEST_F(Directory, ClicksAreCountedOnlyWithoutTheVariable) {
    // Click reports go to /json/url/<uuid>; the station itself answers 404.
    serve(R"({"/json/url/": {"prefix": true, "body": "{\"ok\": true}"},
              "/station": {"status": 404}})");
    {
        StationDirectory counting({server_->url(""), {}, true});
        counting.countClick("9a8b/7c6d");
        // An empty uuid sends nothing.
        counting.countClick("");
        counting.countClick("second");
        ASSERT_TRUE(waitUntil([&] { return targets(*server_, "/json/url/").size() == 2; }, 10));
        // The slash in the uuid is percent-encoded.
        EXPECT_EQ(targets(*server_, "/json/url/"),
                  (std::vector<std::string>{"/json/url/9a8b%2F7c6d", "/json/url/second"}));
    }
    {
        // PULSORIA_RADIO_API is set: starting a directory station reports nothing.
        TempDir data;
        // The environment still names the test server, so this controller's directory does not
        // count clicks.
        MediaController media(data.path(), nullptr);
        EXPECT_FALSE(media.directory().countsClicks());
        Station station;
        station.name = "Aus dem Verzeichnis";
        station.url = server_->url("/station");
        station.stationuuid = "third";
        // Neither playing a station that has a uuid nor a direct countClick sends a report here.
        media.playStation(station);
        media.directory().countClick("fourth");
        // Half a second for any stray report to arrive before counting.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(targets(*server_, "/json/url/").size(), 2u);
        ASSERT_EQ(media.stations().recent.size(), 1u);
        // The play is still recorded once in the recent list, even though the station answered
        // 404.
        EXPECT_EQ(media.stations().recent[0].playCount, 1);
    }
}

// ---- reachability ----

TEST_F(Directory, StationCheckTellsReachableFromUnreachable) {
    // "/ok" answers with an audio type and "/icy" with an ICY status line; "/gone" is 404 and
    // "/silent" never answers.
    serve(R"({"/ok": {"headers": {"Content-Type": "audio/mpeg"}, "body_size": -1},
              "/icy": {"status_line": "ICY 200 OK", "body_size": -1},
              "/gone": {"status": 404},
              "/silent": {"silent": true}})");
    StationCheck check;
    const std::vector<std::string> urls = {server_->url("/ok"), server_->url("/gone"), server_->url("/silent"),
                                           kClosedPort, server_->url("/icy")};
    const auto start = Clock::now();
    // The check runs in the background: running() is true right after start.
    check.start(urls);
    EXPECT_TRUE(check.running());
    check.start({server_->url("/gone")});  // ignored while running
    ASSERT_TRUE(waitUntil([&] { return !check.running(); }, 20));
    const double took = secondsSince(start);
    // The lower and upper bounds place the silent station's own time-out between 5.5 and 12 s.
    EXPECT_GE(took, 5.5) << "the silent station counts as unreachable after its time-out";
    EXPECT_LT(took, 12) << "the silent station must not wait for the default 15-s time-out";
    const std::vector<CheckedStation> results = check.results();
    // One result per address, in the order given.
    ASSERT_EQ(results.size(), urls.size());
    const std::vector<CheckStatus> expected = {CheckStatus::Reachable, CheckStatus::Unreachable,
                                               CheckStatus::Unreachable, CheckStatus::Unreachable,
                                               CheckStatus::Reachable};
    for (size_t i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(results[i].url, urls[i]);
        EXPECT_EQ(results[i].status, expected[i]) << urls[i];
    }

    // Cancel ends a check that waits for a silent station at once; what was not checked stays 1.
    check.start({server_->url("/silent"), server_->url("/ok")});
    // Long enough for the check to be waiting on /silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto cancelled = Clock::now();
    check.cancel();
    EXPECT_LT(secondsSince(cancelled), 0.5);
    EXPECT_FALSE(check.running());
    // /ok was never reached, so it is still Checking.
    EXPECT_EQ(check.statusOf(server_->url("/ok")), CheckStatus::Checking);
}

}  // namespace
