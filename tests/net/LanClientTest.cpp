// lanRequest against the loopback fixture server standing in for LAN devices: requests as sent,
// chunked answers, the deadline for silent peers, refused and unsafe requests.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "FixtureServer.h"
#include "net/Json.h"
#include "net/Lan.h"
#include "net/LanResolve.h"

namespace {

// Route table for the fixture server. /chunked and /partial spell out whole answers, /partial
// announcing 100 body bytes but sending ten, /silent never answers, and /huge sends a large
// generated body.
const char* kRoutes = R"({"routes": {
  "/json/state": {"body": "{\"on\":true,\"bri\":128}", "headers": {"Content-Type": "application/json"}},
  "/api/config": {"method": "PUT", "status": 200, "body": "[{\"success\":true}]"},
  "/chunked": {"raw": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nWLED\r\n0\r\n\r\n"},
  "/silent": {"silent": true},
  "/partial": {"raw": "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part", "delay_head": 0},
  "/huge": {"body_size": 3000000}
}})";

// One server serves the whole suite. Its request log keeps growing across tests, so tests look at
// back() or compare with a size taken beforehand.
class LanClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new FixtureServer(kRoutes); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static FixtureServer* server_;
};

FixtureServer* LanClient::server_ = nullptr;

TEST_F(LanClient, GetsAndPutsJson) {
    // Timeouts are in milliseconds, as the deadline test below shows.
    net::LanResponse response = net::lanRequest(server_->hostPort(), "GET", "/json/state", "", 2000);
    EXPECT_EQ(response.status, 200);
    const auto state = net::parseJson(response.body);
    ASSERT_TRUE(state);
    EXPECT_EQ(net::getNumber(*state, "bri"), 128.0);

    // The query string must reach the server unchanged in the request line.
    response = net::lanRequest(server_->hostPort(), "PUT", "/api/config?x=1", R"({"on":false})", 2000);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"([{"success":true}])");
    const auto seen = net::parseJson(server_->requestLog().back());
    ASSERT_TRUE(seen);
    EXPECT_EQ(net::getString(*seen, "request_line"), "PUT /api/config?x=1 HTTP/1.1");
    EXPECT_EQ(net::getString(*seen, "body"), R"({"on":false})");
    std::string headers;
    // The log holds headers as [name, value] pairs, joined here into one line each.
    for (const auto& pair : net::find(*seen, "headers")->items())
        headers += pair.items()[0].text() + ": " + pair.items()[1].text() + "\n";
    // Exactly these four headers, in this order. Content-Length 12 is the byte length of
    // {"on":false}.
    EXPECT_EQ(headers, "Host: " + server_->hostPort() +
                           "\nConnection: close\nContent-Type: application/json\nContent-Length: 12\n");
}

TEST_F(LanClient, DecodesChunkedAnswers) {
    const net::LanResponse response = net::lanRequest(server_->hostPort(), "GET", "/chunked", "", 2000);
    EXPECT_EQ(response.status, 200);
    // The chunk framing is removed and only the four data bytes remain.
    EXPECT_EQ(response.body, "WLED");
}

// A single deadline bounds the whole exchange, so a peer that accepts but never answers ends the
// request once 300 ms have passed.
TEST_F(LanClient, OneDeadlineBoundsSilentAndSlowPeers) {
    auto start = std::chrono::steady_clock::now();
    net::LanResponse response = net::lanRequest(server_->hostPort(), "GET", "/silent", "", 300);
    auto took = std::chrono::steady_clock::now() - start;
    // Running out of time without any head gives status 0 and an empty body.
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.body, "");
    EXPECT_GE(took, std::chrono::milliseconds(280));
    EXPECT_LT(took, std::chrono::milliseconds(2000));

    // An answer cut off at the deadline is still parsed.
    response = net::lanRequest(server_->hostPort(), "GET", "/partial", "", 500);
    // The /partial head and its ten bytes arrived before the deadline, so they are kept even
    // though 90 announced bytes never came.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "first part");
}

// Receiving stops near kLanResponseCap bytes in all. The head counts toward the cap, so the body
// may be up to about 200 bytes short of it, and one last read may overshoot it by less than 4096.
TEST_F(LanClient, StopsReceivingAtTheCap) {
    const net::LanResponse response = net::lanRequest(server_->hostPort(), "GET", "/huge", "", 5000);
    EXPECT_EQ(response.status, 200);
    EXPECT_GE(response.body.size() + 200, net::kLanResponseCap);  // the head counts towards the cap
    EXPECT_LT(response.body.size(), net::kLanResponseCap + 4096);
}

// Binding to port 0 lets the system pick a free loopback port, which getsockname reads back; once
// the socket is closed nothing listens there, so a connect is refused.
TEST_F(LanClient, RefusedAndUnsafeRequestsGiveStatusZero) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    const std::string refused = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net::lanRequest(refused, "GET", "/", "", 2000).status, 0);
    // A refusal must end the request long before its 2000 ms deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));  // SO_ERROR seen at once

    // Taken before the unsafe requests; an unchanged size at the end shows that none reached the
    // server.
    const size_t logged = server_->requestLog().size();
    const std::string host = server_->hostPort();
    // CR/LF in the path, a blank in the path, a path without a leading slash, CR/LF in the host or
    // method, a port that is not numeric, port 0, and a port above 65535 all give status 0.
    EXPECT_EQ(net::lanRequest(host, "GET", "/json/state HTTP/1.1\r\nX-Injected: 1\r\n", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest(host, "GET", "/json/state x", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest(host, "GET", "json/state", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest(host + "\r\nX: 1", "GET", "/", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest(host, "GET\r\n", "/", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest("127.0.0.1:notaport", "GET", "/", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest("127.0.0.1:0", "GET", "/", "", 500).status, 0);
    EXPECT_EQ(net::lanRequest("127.0.0.1:70000", "GET", "/", "", 500).status, 0);
    // A lookup that knows no name, so the name-based request also fails without sending anything.
    const net::Ipv4Lookup unknown = [](const std::string&) { return std::optional<uint32_t>(); };
    EXPECT_EQ(net::lanRequestVia(unknown, "wled-kitchen", "GET", "/", "", 500).status, 0);
    EXPECT_EQ(server_->requestLog().size(), logged);
}

// Names go through the lookup (here a stand-in for the resolver, so nothing leaves the machine);
// dotted addresses never do.
TEST_F(LanClient, NamesAreLookedUpAndAddressesTakenAsGiven) {
    // Counts calls so the test can check which requests used the lookup.
    std::atomic<int> lookups{0};
    // Resolves only the one name it knows, to loopback in network byte order.
    const net::Ipv4Lookup toLoopback = [&](const std::string& name) -> std::optional<uint32_t> {
        ++lookups;
        if (name != "wled-kitchen") return std::nullopt;
        return htonl(INADDR_LOOPBACK);
    };
    // Keeps the colon, e.g. ":12345", so it can be appended to any host.
    const std::string port = server_->hostPort().substr(server_->hostPort().rfind(':'));
    net::LanResponse response = net::lanRequestVia(toLoopback, "wled-kitchen" + port, "GET", "/json/state", "", 2000);
    EXPECT_EQ(response.status, 200);
    // The name was looked up exactly once.
    EXPECT_EQ(lookups.load(), 1);
    const auto seen = net::parseJson(server_->requestLog().back());
    ASSERT_TRUE(seen);
    const auto* headers = net::find(*seen, "headers");
    ASSERT_TRUE(headers && !headers->items().empty());
    // The Host header carries the name and port as given, not the resolved address.
    EXPECT_EQ(headers->items()[0].items()[1].text(), "wled-kitchen" + port);  // the Host header as given

    response = net::lanRequestVia(toLoopback, "127.0.0.1" + port, "GET", "/json/state", "", 2000);
    EXPECT_EQ(response.status, 200);
    // A dotted address is used as written, so the lookup count stays at 1.
    EXPECT_EQ(lookups.load(), 1);

    // "localhost" comes from /etc/hosts through the system resolver.
    EXPECT_EQ(net::lanRequest("localhost" + port, "GET", "/json/state", "", 2000).status, 200);
}

// The request's deadline must also bound the time spent waiting for name resolution.
TEST_F(LanClient, SlowNameLookupEndsAtTheDeadline) {
    const net::Ipv4Lookup hanging = [](const std::string&) -> std::optional<uint32_t> {
        // Sleeps far past the 300 ms deadline below.
        std::this_thread::sleep_for(std::chrono::seconds(2));  // a resolver that does not answer in time
        return htonl(INADDR_LOOPBACK);
    };
    const std::string port = server_->hostPort().substr(server_->hostPort().rfind(':'));
    const size_t logged = server_->requestLog().size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net::lanRequestVia(hanging, "wled-kitchen" + port, "GET", "/json/state", "", 300).status, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The request returns near the 300 ms deadline instead of waiting out the two-second lookup.
    EXPECT_GE(took, std::chrono::milliseconds(280));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    // No request reached the server, because the address came too late.
    EXPECT_EQ(server_->requestLog().size(), logged);
}

}  // namespace
