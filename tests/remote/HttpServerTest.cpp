// The phone remote's server over real loopback TCP: byte-exact answers, HEAD, the 3-s deadline,
// 413, a throwing handler, the next free port, the per-client cap, and a silent client that does
// not hold up others.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "LoopbackClient.h"
#include "remote/HttpServer.h"

using namespace net;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time on the steady clock, as seconds in a double.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A port the kernel just handed out and took back is free for our first try.
uint16_t freePortBase() {
    // The address is value-initialised, so sin_port is 0 and bind lets the kernel choose;
    // getsockname reads the choice back before the socket is closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order and is converted for the caller.
    return ntohs(address.sin_port);
}

// A server on a free port whose handler records what it saw.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Every request is recorded under the mutex before the handler decides anything, so even
        // the "/throw" request appears in seen.
        ASSERT_TRUE(server.start(freePortBase(), [this](const HttpRequest& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request);
            // The tests below expect the server to turn this exception into a 400 with a "{}"
            // body.
            if (request.path == "/throw") throw std::runtime_error("bad");
            HttpResponse response;
            if (request.path == "/limit") {
                response.status = 429;
                response.body = R"({"error":"limit","max":3})";
                return response;
            }
            response.contentType = "text/plain; charset=utf-8";
            response.body = "hello " + request.path;
            response.headers = {{"Cache-Control", "max-age=3600"}};
            return response;
        }));
        // Read after start because start moves on to a later port when the given one is taken, as
        // TakenPortMovesOnAndStopIsQuick shows.
        port = server.port();
    }
    HttpServer server;
    uint16_t port = 0;
    std::mutex mutex;
    std::vector<HttpRequest> seen;
};

const std::string kFixedHeaders = "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";

}  // namespace

TEST_F(ServerFixture, AnswersByteExactAndHeadWithoutBody) {
    // The server's decoding must match parseHttpRequest: "%26" stays inside the value, the later
    // "q" wins, "+" is a blank, and an invalid escape is kept.
    const std::string answer = exchange(port, "GET /api/state?k=a%26b&q=1&q=x+y&z=%zz HTTP/1.1\r\nHost: h\r\n\r\n");
    // Content-Length 16 is the length of "hello /api/state".
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 16\r\n" +
                          kFixedHeaders + "Cache-Control: max-age=3600\r\n\r\nhello /api/state");
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(seen.size(), 1u);
        // remoteAddr is the client's dotted address, here plain loopback.
        EXPECT_EQ(seen[0].remoteAddr, "127.0.0.1");
        EXPECT_EQ(seen[0].query.at("k"), "a&b");
        EXPECT_EQ(seen[0].query.at("q"), "x y");
        EXPECT_EQ(seen[0].query.at("z"), "%zz");
    }
    const std::string head = exchange(port, "HEAD /index.html HTTP/1.1\r\n\r\n");
    // For HEAD, Content-Length 17 is that of "hello /index.html", yet nothing follows the blank
    // line.
    EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 17\r\n" +
                        kFixedHeaders + "Cache-Control: max-age=3600\r\n\r\n");

    EXPECT_EQ(exchange(port, "GET /limit HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 429 Error\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 25\r\n" +
                  kFixedHeaders + "\r\n{\"error\":\"limit\",\"max\":3}");
    const std::string thrown = exchange(port, "GET /throw HTTP/1.1\r\n\r\n");
    // The 25 characters cover the status line up to and including its "\r".
    EXPECT_EQ(thrown.substr(0, 25), "HTTP/1.1 400 Bad Request\r");
    EXPECT_EQ(thrown.substr(thrown.size() - 6), "\r\n\r\n{}");
    // A one-word request line fails to parse and gets 400.
    EXPECT_EQ(exchange(port, "GARBAGE\r\n\r\n").substr(0, 24), "HTTP/1.1 400 Bad Request");
}

TEST_F(ServerFixture, CurlSeesTheDecodedQuery) {
    // curl sends the query as written; only the server decodes it, so the second "q" wins and
    // "%zz" survives next to the decoded "&".
    const std::string command =
        "curl -s --max-time 5 -o /dev/null -w '%{http_code}' 'http://127.0.0.1:" + std::to_string(port) +
        "/api/search?q=first&q=rock+%26+roll%zz'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    char status[8] = {};
    // The write-out prints only the three-digit status because the body goes to /dev/null.
    ASSERT_GT(std::fread(status, 1, 3, pipe.get()), 0u);
    EXPECT_STREQ(status, "200");
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query.at("q"), "rock & roll%zz");
}

TEST_F(ServerFixture, ShortBodyGets400AfterTheDeadlineAndOthersAreServedMeanwhile) {
    const auto start = Clock::now();
    LoopbackClient slow(port);
    // The head promises 10 bytes but only 5 follow, so the request never completes.
    ASSERT_TRUE(slow.send("POST /api/cmd HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345"));
    LoopbackClient silent(port);  // sends nothing at all
    // A third client is answered at once although two connections wait.
    const auto quick = Clock::now();
    // Answered within 0.5 s while two incomplete connections stay open, so a waiting connection
    // does not block the others.
    EXPECT_EQ(exchange(port, "GET /x HTTP/1.1\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_LT(secondsSince(quick), 0.5);

    // The 3-s deadline shows in the timing: the answer arrives between 2.8 and 4 s after the
    // start.
    const std::string answer = slow.readAll(6);
    const double took = secondsSince(start);
    EXPECT_EQ(answer.substr(0, 24), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(answer.substr(answer.size() - 2), "{}");
    EXPECT_GT(took, 2.8);
    EXPECT_LT(took, 4.0);
    // The silent client gets the same 400 after its deadline, and the server then closes the
    // connection.
    EXPECT_EQ(silent.readAll(2).substr(0, 24), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(silent.closedByPeer());
}

TEST_F(ServerFixture, OversizedHeadGets413) {
    LoopbackClient client(port);
    std::string head = "GET /x HTTP/1.1\r\nX-Fill: ";
    // Over 70000 bytes, which scanRequest already counts as too large, and the head never ends.
    head += std::string(70 * 1024, 'a');
    client.send(head);  // the server may answer and close before all of it is taken
    const std::string answer = client.readAll(5);
    EXPECT_EQ(answer.substr(0, 30), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(answer.substr(answer.size() - 2), "{}");

    // An announced body of 70000 bytes is refused from the head alone; no body byte is sent.
    const std::string announced = exchange(port, "POST /x HTTP/1.1\r\nContent-Length: 70000\r\n\r\n");
    EXPECT_EQ(announced.substr(0, 30), "HTTP/1.1 413 Payload Too Large");
    const std::string negative = exchange(port, "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n");
    // A negative length is malformed rather than too large, hence 400 and not 413.
    EXPECT_EQ(negative.substr(0, 24), "HTTP/1.1 400 Bad Request");
}

TEST_F(ServerFixture, ANinthIdleConnectionOfOneClientClosesTheOldest) {
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < HttpServer::kMaxPerClient + 1; ++i) {
        idle.push_back(std::make_unique<LoopbackClient>(port, "127.0.0.7"));
        ASSERT_TRUE(idle.back()->connected());
        // The server takes each connection before the next arrives, so "oldest" is well defined.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // An empty read followed by closedByPeer shows the oldest connection was closed without an
    // answer.
    const std::string first = idle.front()->readAll(1);
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(idle.front()->closedByPeer());
    // The newest one is still open and gets its answer.
    ASSERT_TRUE(idle.back()->send("GET /y HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(idle.back()->readAll(2).substr(0, 15), "HTTP/1.1 200 OK");
    // Another address is not affected by this client's cap.
    EXPECT_EQ(exchange(port, "GET /z HTTP/1.1\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(ServerFixture, TakenPortMovesOnAndStopIsQuick) {
    HttpServer second;
    // This port is held by the fixture's server, so start moves on to the next one instead of
    // failing.
    ASSERT_TRUE(second.start(port, [](const HttpRequest&) { return HttpResponse{}; }));
    EXPECT_EQ(second.port(), port + 1);
    EXPECT_EQ(exchange(second.port(), "GET / HTTP/1.1\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");

    const auto start = Clock::now();
    // stop returns within 0.4 s, and afterwards the port refuses connections.
    second.stop();
    EXPECT_LT(secondsSince(start), 0.4);
    EXPECT_FALSE(second.running());
    LoopbackClient refused(port + 1);
    EXPECT_FALSE(refused.connected());

    // A restart binds the same port again at once.
    ASSERT_TRUE(second.start(port + 1, [](const HttpRequest&) { return HttpResponse{}; }));
    // The restart gets port + 1 itself, not the port after it, so stop released the listening
    // socket at once.
    EXPECT_EQ(second.port(), port + 1);
}

namespace {

// The directory iterator holds a descriptor of its own while counting, the same in every call, so
// counts taken this way compare.
size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace

// 50 phones poll once a second (the state and a cover) while 20 clients send nothing, 5 trickle
// a byte a second, 5 send 70 KiB heads and 5 send garbage, each abuser from its own address:
// every poll is answered within a second, the abusers get 400/413 or their deadline, and the
// descriptors return to where they were.
TEST(HttpServerAbuse, PollsStayFastWhileAbusersHoldConnections) {
    // Taken before the server starts, to compare with the count after stop.
    const size_t idleDescriptors = openDescriptors();
    HttpServer server;
    // The 48 KiB cover makes every second poll a larger answer that must arrive complete.
    const std::string cover(48 * 1024, 'c');
    ASSERT_TRUE(server.start(freePortBase(), [&](const HttpRequest& request) {
        HttpResponse response;
        if (request.path == "/api/cover") {
            response.contentType = "image/jpeg";
            response.body = cover;
        } else {
            response.body = R"({"title":"x","queue":[]})";
        }
        return response;
    }));
    const uint16_t port = server.port();
    // Every thread runs until this common deadline, 8 s from now.
    const auto end = Clock::now() + std::chrono::seconds(8);
    // Atomic because every thread increments them.
    std::atomic<int> slowPolls{0}, polls{0}, badPolls{0};
    std::atomic<int> abuserAnswers{0}, abuserClosed{0}, abuserOther{0};
    std::vector<std::thread> threads;

    for (int i = 0; i < 50; ++i)
        threads.emplace_back([&, i] {
            // Each phone polls from its own address in 127.0.2.x, so the per-client cap never
            // counts phones together; the abusers use 127.0.3.x.
            const std::string source = "127.0.2." + std::to_string(i + 1);
            // Start times spread over the first second.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));  // phones do not poll in step
            for (int round = 0; Clock::now() < end; ++round) {
                const auto start = Clock::now();
                LoopbackClient client(port, source.c_str());
                const bool coverRound = round % 2 == 1;
                client.send(coverRound ? "GET /api/cover HTTP/1.1\r\n\r\n" : "GET /api/state?k=x HTTP/1.1\r\n\r\n");
                const std::string answer = client.readAll(3);
                const double took = secondsSince(start);
                ++polls;
                if (took > 1.0) ++slowPolls;
                // A cover answer shorter than the cover cannot hold the whole body; each bad poll
                // is counted, only the first is reported.
                if (answer.substr(0, 15) != "HTTP/1.1 200 OK" || (coverRound && answer.size() < cover.size())) {
                    if (++badPolls == 1) ADD_FAILURE() << "bad poll after " << took << " s: " << answer.substr(0, 40);
                }
                // Sleeps for the rest of the second; after a poll that took longer, the duration
                // is negative and sleep_for returns at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000) - (Clock::now() - start));
            }
        });
    // behaviour runs on one fresh connection and returns what it read; the loop reconnects until
    // the deadline.
    const auto abuser = [&](int index, auto behaviour) {
        threads.emplace_back([&, index, behaviour] {
            const std::string source = "127.0.3." + std::to_string(index + 1);
            while (Clock::now() < end) {
                LoopbackClient client(port, source.c_str());
                const std::string answer = behaviour(client);
                // Acceptable outcomes are a 400 or 413 answer, or an empty answer on a connection
                // the server closed; anything else lands in abuserOther, which must stay 0.
                if (answer.starts_with("HTTP/1.1 400") || answer.starts_with("HTTP/1.1 413"))
                    ++abuserAnswers;
                else if (answer.empty() && client.closedByPeer())
                    ++abuserClosed;
                else
                    ++abuserOther;
            }
        });
    };
    // Silent clients only wait up to 5 s for whatever the server sends.
    for (int i = 0; i < 20; ++i) abuser(i, [](LoopbackClient& c) { return c.readAll(5); });
    for (int i = 20; i < 25; ++i)
        abuser(i, [](LoopbackClient& c) {
            const std::string request = "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n";
            // One byte per send and a one-second wait after each, so the request would take far
            // longer than the 3-s deadline; an early answer or a close ends it.
            for (char byte : request) {
                if (!c.send(std::string_view(&byte, 1))) break;
                const std::string early = c.readAll(1);  // a second between bytes
                if (!early.empty() || c.closedByPeer()) return early;
            }
            return c.readAll(5);
        });
    for (int i = 25; i < 30; ++i)
        abuser(i, [](LoopbackClient& c) {
            // The same oversized, unfinished head as in OversizedHeadGets413.
            c.send("GET / HTTP/1.1\r\nX-Fill: " + std::string(70 * 1024, 'a'));
            return c.readAll(5);
        });
    for (int i = 30; i < 35; ++i)
        abuser(i, [](LoopbackClient& c) {
            // The length 16 is given because the literal holds a zero byte that would otherwise
            // end the string.
            c.send(std::string("\x16\x03\x01\x02\x00garbage\r\n\r\n", 16));
            return c.readAll(5);
        });
    for (std::thread& thread : threads) thread.join();

    // With one poll a second for 8 s, at least six rounds per phone remain after the start delays.
    EXPECT_GE(polls.load(), 50 * 6);
    EXPECT_EQ(slowPolls.load(), 0);
    EXPECT_EQ(badPolls.load(), 0);
    EXPECT_GT(abuserAnswers.load(), 0);
    EXPECT_EQ(abuserOther.load(), 0);
    // Stopped before the descriptor count, so every connection and the listening socket are closed
    // by then.
    server.stop();
    EXPECT_EQ(openDescriptors(), idleDescriptors);
}
