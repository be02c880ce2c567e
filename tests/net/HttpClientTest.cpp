// The HTTP client against the loopback fixture server: request paths, statuses, size limits,
// head fields, redirects, cancellation, time-outs and connection failures.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "FixtureServer.h"
#include "net/Http.h"
#include "net/Json.h"

namespace {

// Routes of the fixture server by request target; the tests check the bodies of the body_size
// routes with isPattern, so those bodies are expected to repeat the alphabet.
const char* kRoutes = R"({"routes": {
  "/": {"body": "root"},
  "/q": {"body": "query"},
  "/data": {"body_size": 40000, "chunk_size": 8192, "headers": {"Content-Type": "application/octet-stream"}},
  "/big": {"body_size": 1048576},
  "/ct": {"body": "x", "headers": {"Content-Type": "Text/HTML; Charset=UTF-8"}},
  "/noct": {"body": "x"},
  "/icy": {"body": "x", "headers": {"icy-name": "Fixture FM", "icy-metaint": "16000"}},
  "/icybad": {"body": "x", "headers": {"icy-metaint": "often"}},
  "/r1": {"redirect": "/r2", "body": "moved", "headers": {"icy-metaint": "7"}},
  "/r2": {"status": 301, "redirect": "/final"},
  "/final": {"body": "final", "headers": {"Content-Type": "text/plain"}},
  "/ftp": {"redirect": "ftp://127.0.0.1/file"},
  "/slow": {"body_size": 10485760, "chunk_size": 16384, "delay_chunk": 0.05},
  "/silent": {"silent": true},
  "/stall": {"body_size": 100000, "chunk_size": 1000, "delay_chunk": 30},
  "/trunc": {"body_size": 1000, "truncate": 500},
  "/chunked": {"body": "abcdefghij", "chunked": [5, 3]},
  "/post": {"status": 201, "body": "created"},
  "/shoutcast": {"status_line": "ICY 200 OK", "body": "audio", "headers": {"icy-name": "Fixture FM"}}
}})";

// One fixture server serves the whole suite; it is started only after http::initialize has
// succeeded and is deleted before http::shutdown.
class HttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A proxy configured for the machine must not see loopback test traffic.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        // Every http call in these tests reports success as an empty string, and initialize does
        // the same.
        ASSERT_EQ(http::initialize(), "");
        server_ = new FixtureServer(kRoutes);
    }
    static void TearDownTestSuite() {
        // Teardown runs in the reverse order of setup: the server goes first, then the client
        // library.
        delete server_;
        server_ = nullptr;
        http::shutdown();
    }

    // The last request the server saw, as parsed JSON.
    static net::JsonValue lastRequest() {
        // The server logs one JSON line per request; with no line, or one that does not parse, the
        // result is an empty JsonValue.
        const auto lines = server_->requestLog();
        if (lines.empty()) return {};
        return net::parseJson(lines.back()).value_or(net::JsonValue());
    }
    static std::string requestHeader(const net::JsonValue& request, std::string_view name) {
        const net::JsonValue* headers = net::find(request, "headers");
        if (!headers) return "<none>";
        for (const auto& pair : headers->items())
            if (pair.items().size() == 2 && pair.items()[0].text() == name) return pair.items()[1].text();
        return "<none>";
    }
    // Position i must hold the letter 'a' + i % 26, so position 26 is 'a' again; an empty string
    // passes.
    static bool isPattern(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != static_cast<char>('a' + i % 26)) return false;
        return true;
    }

    static FixtureServer* server_;
    // A new fixture instance per test makes the flag start false in each test, even though the
    // server is shared.
    std::atomic<bool> cancel_{false};
};

FixtureServer* HttpClient::server_ = nullptr;

TEST_F(HttpClient, HostOnlyUrlAsksForRootAndQueryIsKept) {
    std::string body;
    // A URL made of host and port alone, with no path, is sent with the target "/".
    EXPECT_EQ(http::fetch("http://" + server_->hostPort(), body, 1000, cancel_), "");
    EXPECT_EQ(body, "root");
    EXPECT_EQ(getString(lastRequest(), "target"), "/");

    // The query, percent escapes included, reaches the server unchanged.
    EXPECT_EQ(http::fetch(server_->url("/q?a=1&b=zwei%20drei"), body, 1000, cancel_), "");
    EXPECT_EQ(body, "query");
    EXPECT_EQ(getString(lastRequest(), "target"), "/q?a=1&b=zwei%20drei");
}

TEST_F(HttpClient, FetchSendsTheProductHeaders) {
    std::string body;
    ASSERT_EQ(http::fetch(server_->url("/"), body, 1000, cancel_), "");
    const net::JsonValue request = lastRequest();
    EXPECT_EQ(getString(request, "method"), "GET");
    EXPECT_EQ(requestHeader(request, "Accept"), "application/json, audio/x-mpegurl, audio/x-scpls, */*");
    EXPECT_EQ(requestHeader(request, "User-Agent"), http::userAgent());
    // rfind with position 0 tests for a prefix: the agent string must start with the product name
    // and version.
    EXPECT_EQ(http::userAgent().rfind("Pulsoria/" PULSORIA_VERSION " ( ", 0), 0u);
    EXPECT_EQ(http::userAgent().back(), ')');
}

TEST_F(HttpClient, NotFoundThroughFetchAndSend) {
    std::string body = "old content";
    // fetch reports no error for a 404 but leaves the body empty, replacing the old content; send
    // below reports the status and keeps the error page.
    EXPECT_EQ(http::fetch(server_->url("/missing"), body, 1000, cancel_), "");
    EXPECT_EQ(body, "");

    http::Request request;
    request.url = server_->url("/missing");
    int status = 0;
    std::string page;
    EXPECT_EQ(http::send(request, status, page, 1000, cancel_), "");
    EXPECT_EQ(status, 404);
    EXPECT_EQ(page, "not found");
}

TEST_F(HttpClient, SizeLimitIsCheckedBeforeEveryAppend) {
    std::string body;
    // A limit equal to the body size passes, so the limit is inclusive.
    EXPECT_EQ(http::fetch(server_->url("/data"), body, 40000, cancel_), "");
    EXPECT_EQ(body.size(), 40000u);
    EXPECT_TRUE(isPattern(body));

    // One byte under the size, the chunk that would cross the limit is refused while earlier
    // chunks are kept.
    EXPECT_EQ(http::fetch(server_->url("/data"), body, 39999, cancel_), "Antwort zu groß");
    EXPECT_GT(body.size(), 0u);  // what arrived before the refused chunk stays
    EXPECT_LT(body.size(), 39999u);
    EXPECT_TRUE(isPattern(body));

    http::Request request;
    request.url = server_->url("/data");
    int status = 0;
    std::string sent = "prefix";  // send appends, and the limit counts what is already there
    // The 6-byte prefix plus the 40000-byte body makes 40006, which is more than 40005, so the
    // transfer is refused although the body alone would fit.
    EXPECT_EQ(http::send(request, status, sent, 40005, cancel_), "Antwort zu groß");
    // The status is already set when the limit trips, because the head arrived before the body.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(sent.rfind("prefix", 0), 0u);
    EXPECT_LE(sent.size(), 40005u);
}

TEST_F(HttpClient, BodyComesInOrderedChunksOfAtMost16KiB) {
    std::vector<size_t> sizes;
    std::string body;
    int heads = 0;
    // stream calls the head callback once and then the chunk callback once per piece, in arrival
    // order; returning true from either keeps the transfer going.
    const std::string error = http::stream(
        {.url = server_->url("/big")}, [&](const http::ResponseInfo&) { return ++heads, true; },
        [&](std::string_view chunk) {
            sizes.push_back(chunk.size());
            body.append(chunk);
            return true;
        },
        cancel_);
    EXPECT_EQ(error, "");
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(body.size(), 1048576u);
    EXPECT_TRUE(isPattern(body));
    for (size_t size : sizes) EXPECT_LE(size, http::kChunkBytes);
}

TEST_F(HttpClient, HeadFieldsAreReadAsReported) {
    struct Case {
        const char* path;
        std::string contentType;
        std::string icyName;
        int icyMetaint;
    };
    // A mixed-case Content-Type comes back lowercased, a missing header comes back as an empty
    // string, and an icy-metaint that is not a number comes back as 0.
    const Case cases[] = {
        {"/ct", "text/html; charset=utf-8", "", 0},
        {"/noct", "", "", 0},
        {"/icy", "", "Fixture FM", 16000},
        {"/icybad", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        http::ResponseInfo seen;
        EXPECT_EQ(http::stream(
                      {.url = server_->url(c.path)}, [&](const http::ResponseInfo& head) { return seen = head, true; },
                      [](std::string_view) { return true; }, cancel_),
                  "");
        EXPECT_EQ(seen.status, 200);
        EXPECT_EQ(seen.contentType, c.contentType);
        EXPECT_EQ(seen.icyName, c.icyName);
        EXPECT_EQ(seen.icyMetaint, c.icyMetaint);
    }
}

TEST_F(HttpClient, AnIcyStatusLineCountsAs200OnlyWhenAskedFor) {
    // With acceptIcyStatus set, the "ICY 200 OK" status line is reported as status 200 and the
    // body is delivered as usual.
    http::Request request{.url = server_->url("/shoutcast"), .acceptIcyStatus = true};
    http::ResponseInfo seen;
    std::string body;
    EXPECT_EQ(http::stream(
                  request, [&](const http::ResponseInfo& head) { return seen = head, true; },
                  [&](std::string_view chunk) { return body.append(chunk), true; }, cancel_),
              "");
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.icyName, "Fixture FM");
    EXPECT_EQ(body, "audio");

    request.acceptIcyStatus = false;  // libcurl takes the line for an HTTP/0.9 answer and refuses it
    EXPECT_NE(
        http::stream(
            request, [](const http::ResponseInfo&) { return true; }, [](std::string_view) { return true; }, cancel_),
        "");
}

TEST_F(HttpClient, RedirectsReachTheHeadCallbackOnlyAsTheFinalResponse) {
    std::vector<http::ResponseInfo> heads;
    std::string body;
    // /r1 redirects to /r2, which redirects with 301 to /final; only the final head is reported,
    // so the icy-metaint 7 and the "moved" body of /r1 never appear.
    const std::string error = http::stream(
        {.url = server_->url("/r1")}, [&](const http::ResponseInfo& head) { return heads.push_back(head), true; },
        [&](std::string_view chunk) { return body.append(chunk), true; }, cancel_);
    EXPECT_EQ(error, "");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].status, 200);
    EXPECT_EQ(heads[0].contentType, "text/plain");
    EXPECT_EQ(heads[0].icyMetaint, 0);
    EXPECT_EQ(body, "final");

    // Redirects leave http and https never.
    heads.clear();
    // A redirect to ftp ends with a connection error, before the head callback is ever called.
    const std::string refused = http::stream(
        {.url = server_->url("/ftp")}, [&](const http::ResponseInfo& head) { return heads.push_back(head), true; },
        [](std::string_view) { return true; }, cancel_);
    EXPECT_EQ(refused.rfind("Verbindung fehlgeschlagen (curl-Fehler ", 0), 0u) << refused;
    EXPECT_TRUE(heads.empty());
}

TEST_F(HttpClient, CallbacksStopTheTransferWithoutAnError) {
    int chunks = 0;
    // A head callback that returns false stops the transfer before any chunk arrives, and the
    // result is still an empty string.
    EXPECT_EQ(http::stream(
                  {.url = server_->url("/big")}, [](const http::ResponseInfo&) { return false; },
                  [&](std::string_view) { return ++chunks, true; }, cancel_),
              "");
    EXPECT_EQ(chunks, 0);
    // chunks is still 0 from the first call here, so a total of 1 means the transfer stopped at
    // the first chunk whose callback returned false.
    EXPECT_EQ(http::stream(
                  {.url = server_->url("/big")}, [](const http::ResponseInfo&) { return true; },
                  [&](std::string_view) { return ++chunks, false; }, cancel_),
              "");
    EXPECT_EQ(chunks, 1);
}

TEST_F(HttpClient, CancellationEndsAfterTheCurrentChunk) {
    int chunks = 0;
    const auto start = std::chrono::steady_clock::now();
    // /slow has 640 chunks of 16384 bytes with 0.05 s between them, about 32 s in all, so the 5 s
    // bound shows that the raised flag stopped it.
    const std::string error = http::stream(
        {.url = server_->url("/slow")}, [](const http::ResponseInfo&) { return true; },
        [&](std::string_view) {
            ++chunks;
            cancel_ = true;  // as another thread would, while this chunk is handled
            return true;
        },
        cancel_);
    EXPECT_EQ(error, "");
    EXPECT_EQ(chunks, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A flag set before the call ends it before anything arrives, without an error.
    int heads = 0;
    // cancel_ is still true from the first part; that raised flag is the condition this second
    // call checks.
    chunks = 0;
    EXPECT_EQ(http::stream(
                  {.url = server_->url("/big")}, [&](const http::ResponseInfo&) { return ++heads, true; },
                  [&](std::string_view) { return ++chunks, true; }, cancel_),
              "");
    EXPECT_EQ(heads, 0);
    EXPECT_EQ(chunks, 0);
}

TEST_F(HttpClient, ARaisedFlagEndsTheWaitForASilentPeer) {
    // The flag is raised 300 ms in and the call must end within 700 ms, so stream has to check the
    // flag while it waits for a head, not only between chunks.
    std::thread raiser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel_ = true;
    });
    const auto start = std::chrono::steady_clock::now();
    int heads = 0;
    EXPECT_EQ(http::stream(
                  {.url = server_->url("/silent")}, [&](const http::ResponseInfo&) { return ++heads, true; },
                  [](std::string_view) { return true; }, cancel_),
              "");
    // The thread is joined before the checks, so it has ended before the test leaves this scope.
    raiser.join();
    EXPECT_EQ(heads, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
}

TEST_F(HttpClient, SilentPeersTimeOut) {
    // libcurl error 28 is its time-out code; with no head, the time-out is reported as
    // "fehlgeschlagen".
    http::Request request{.url = server_->url("/silent"), .receiveTimeoutSec = 1};
    auto start = std::chrono::steady_clock::now();
    int heads = 0;
    EXPECT_EQ(http::stream(
                  request, [&](const http::ResponseInfo&) { return ++heads, true; },
                  [](std::string_view) { return true; }, cancel_),
              "Verbindung fehlgeschlagen (curl-Fehler 28)");
    EXPECT_EQ(heads, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A peer that goes quiet in the middle of the body: the transfer breaks off.
    request.url = server_->url("/stall");
    std::string body;
    int status = 0;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(http::send(request, status, body, 1 << 20, cancel_), "Verbindung abgebrochen (curl-Fehler 28)");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body.size(), 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpClient, BrokenTransfersAndBadAddressesGiveTheirErrors) {
    // A port nobody listens on: bind one to learn a free number, then close it.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads the number back;
    // once the socket is closed, connecting there is refused, which is libcurl error 7.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    std::string body;
    EXPECT_EQ(http::fetch("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", body, 100, cancel_),
              "Verbindung fehlgeschlagen (curl-Fehler 7)");

    // /trunc announces 1000 bytes but sends only 500; libcurl reports the short body as error 18
    // and keeps the 500 bytes that did arrive.
    http::Request request{.url = server_->url("/trunc")};
    int status = 0;
    EXPECT_EQ(http::send(request, status, body, 10000, cancel_), "Verbindung abgebrochen (curl-Fehler 18)");
    EXPECT_EQ(body.size(), 500u);

    // Only absolute http URLs with a host pass; the empty string, other schemes, a missing host
    // and a missing scheme are all rejected before any connection is made.
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/", "file:///etc/passwd", "http://", "127.0.0.1/x"})
        EXPECT_EQ(http::fetch(url, body, 100, cancel_), "Ungültige URL") << url;
}

TEST_F(HttpClient, ChunkedBodiesArriveDecoded) {
    std::string body;
    // The chunked transfer framing is removed, and only the payload reaches the body.
    EXPECT_EQ(http::fetch(server_->url("/chunked"), body, 100, cancel_), "");
    EXPECT_EQ(body, "abcdefghij");
}

TEST_F(HttpClient, SendTransmitsMethodHeadersAndBodyAsGiven) {
    http::Request request;
    request.url = server_->url("/post");
    request.method = "POST";
    request.body = R"({"wish":"Lied"})";
    // The header with an empty value is still sent, and is logged with an empty value rather than
    // as missing.
    request.headers = {{"X-First", "1"}, {"Cache-Control", "no-cache"}, {"X-Empty", ""}};
    int status = 0;
    std::string body;
    EXPECT_EQ(http::send(request, status, body, 1000, cancel_), "");
    EXPECT_EQ(status, 201);
    EXPECT_EQ(body, "created");

    const net::JsonValue seen = lastRequest();
    EXPECT_EQ(getString(seen, "method"), "POST");
    EXPECT_EQ(getString(seen, "body"), request.body);
    EXPECT_EQ(requestHeader(seen, "X-First"), "1");
    EXPECT_EQ(requestHeader(seen, "Cache-Control"), "no-cache");
    EXPECT_EQ(requestHeader(seen, "X-Empty"), "");
    EXPECT_EQ(requestHeader(seen, "Content-Type"), "<none>");  // no form type slipped in
    // No Expect header goes out with the body.
    EXPECT_EQ(requestHeader(seen, "Expect"), "<none>");

    request.method = "PUT";
    EXPECT_EQ(http::send(request, status, body, 1000, cancel_), "");
    EXPECT_EQ(getString(lastRequest(), "method"), "PUT");

    // Header lines cannot be smuggled in through a value.
    const size_t logged = server_->requestLog().size();
    request.headers = {{"X-Token", "abc\r\nX-Injected: 1"}};
    // A value containing CR LF makes the call fail with libcurl error 43 before anything is sent.
    EXPECT_EQ(http::send(request, status, body, 1000, cancel_), "Anfrage fehlgeschlagen (curl-Fehler 43)");
    EXPECT_EQ(server_->requestLog().size(), logged);
}

}  // namespace

namespace {

// Certificate checks stay on: a loopback HTTPS server with a self-signed certificate is refused
// before any request reaches it.
TEST(HttpsClient, RefusesAnUntrustedCertificate) {
    // This suite stands on its own with its own initialize and shutdown, since the shared fixture
    // server above is plain HTTP.
    TempDir dir;
    const std::string cert = (dir.path() / "cert.pem").string();
    const std::string key = (dir.path() / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(http::initialize(), "");
    {
        FixtureServer server(R"({"routes": {"/": {"body": "secret"}}})", {"--tls-cert", cert, "--tls-key", key});
        std::atomic<bool> cancel{false};
        std::string body;
        // libcurl error 60 means the peer certificate could not be verified, so the connection
        // fails and the body stays empty.
        EXPECT_EQ(http::fetch(server.url("/"), body, 100, cancel), "Verbindung fehlgeschlagen (curl-Fehler 60)");
        EXPECT_EQ(body, "");
        // An empty request log shows that the TLS handshake was refused before any HTTP request
        // was sent.
        EXPECT_TRUE(server.requestLog().empty());
    }
    // shutdown runs only after the server's scope has closed, so the server is already gone by
    // then.
    http::shutdown();
}

}  // namespace
