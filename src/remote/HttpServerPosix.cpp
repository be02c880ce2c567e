// The phone remote's server on POSIX sockets: one thread multiplexes the listening socket and up
// to 64 connections with poll; every send uses MSG_NOSIGNAL; adapters come from getifaddrs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "remote/HttpServer.h"
#include "remote/LanAddress.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// As deep as the connection cap: phones polling in step arrive in bursts, and a dropped SYN costs
// a client a full second before it tries again.
constexpr int kBacklog = HttpServer::kMaxConnections;
// Longest single poll wait, and so the longest time before the loop notices stop_.
constexpr int kAcceptPollMs = 200;
// One recv per readiness event takes at most this much, so a longer request arrives over several
// poll rounds.
constexpr size_t kReceiveChunk = 4096;
// How long a half-closed connection keeps reading before it is closed.
constexpr auto kDrainGrace = std::chrono::milliseconds(500);
// Accepted peers are checked against a snapshot of the adapters that is reread at most this often,
// so address changes take effect within about 10 s.
constexpr auto kAdapterRefresh = std::chrono::seconds(10);

std::vector<AdapterAddress> readAdapters() {
    std::vector<AdapterAddress> out;
    ifaddrs* list = nullptr;
    // A failing getifaddrs gives an empty list.
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Only entries carrying an IPv4 address are kept.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        AdapterAddress adapter;
        // Converted to host byte order so that address and mask compare as plain numbers.
        adapter.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        // Without a netmask the field keeps the default of AdapterAddress.
        if (entry->ifa_netmask)
            adapter.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        adapter.up = (entry->ifa_flags & IFF_UP) != 0;
        adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(adapter);
    }
    freeifaddrs(list);
    return out;
}

enum class Phase { Reading, Writing, Draining };

// One accepted socket. `in` collects request bytes, `out` holds the whole response and `sent`
// counts the bytes of `out` already written. `fd` is -1 once the connection is closed.
struct Connection {
    int fd = -1;
    uint32_t peer = 0;
    std::string peerText;
    Clock::time_point deadline;  // 3 s from accept: bounds receiving and sending
    Clock::time_point drainUntil;
    Phase phase = Phase::Reading;
    std::string in;
    std::string out;
    size_t sent = 0;
};

void closeConnection(Connection& connection) {
    if (connection.fd >= 0) ::close(connection.fd);
    // The -1 marks the entry for removal; run erases such entries after each pass over the list.
    connection.fd = -1;
}

// Sends what the socket takes now; false when the peer is gone.
bool sendSome(Connection& connection) {
    while (connection.sent < connection.out.size()) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE, and MSG_DONTWAIT keeps the
        // single server thread from blocking on a full socket.
        const ssize_t n = ::send(connection.fd, connection.out.data() + connection.sent,
                                 connection.out.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            connection.sent += size_t(n);
            continue;
        }
        // The socket buffer is full; run sends the rest after poll reports POLLOUT.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 or any other error counts as the peer being gone.
        return false;
    }
    return true;
}

// After the response: half-close and read what the client still sends for a short while, so
// the close does not reset a connection whose answer is still unread.
void finishOrDrain(Connection& connection) {
    // With bytes still unsent, the connection stays in Writing, and run calls this again after
    // each successful sendSome.
    if (connection.sent < connection.out.size()) return;
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::Draining;
    // Draining ends at this time or earlier, when recv reports the peer's own close.
    connection.drainUntil = Clock::now() + kDrainGrace;
}

void respond(Connection& connection, const HttpResponse& response, bool headOnly) {
    connection.out = formatResponseHead(response);
    if (!headOnly) connection.out += response.body;
    connection.sent = 0;
    connection.phase = Phase::Writing;
    // Only one request is served per connection, so the received bytes are released here.
    connection.in.clear();
    connection.in.shrink_to_fit();
    // Most responses fit the socket buffer and go out at once, moving straight to Draining.
    if (!sendSome(connection)) {
        closeConnection(connection);
        return;
    }
    finishOrDrain(connection);
}

HttpResponse callHandler(const HttpServer::Handler& handler, const HttpRequest& request) {
    // Any exception, std:: or not, becomes 400 "{}", so a failing handler still sends a reply.
    try {
        return handler(request);
    } catch (const std::exception&) {
        return errorResponse(400);
    } catch (...) {
        return errorResponse(400);
    }
}

// The first complete request of the connection, answered; or 400/413 for bad bytes.
void answerIfReady(Connection& connection, const HttpServer::Handler& handler, bool peerClosed) {
    const RequestScan scan = scanRequest(connection.in);
    switch (scan.progress) {
        case RequestProgress::Incomplete:
            // The peer ended its sending half before a whole request arrived, so it gets a 400 at
            // once instead of waiting for the deadline.
            if (peerClosed) respond(connection, errorResponse(400), false);
            return;
        case RequestProgress::Malformed:
            respond(connection, errorResponse(400), false);
            return;
        case RequestProgress::TooLarge:
            respond(connection, errorResponse(413), false);
            return;
        case RequestProgress::Complete:
            break;
    }
    HttpRequest request;
    // Only the first scan.length bytes are parsed; anything sent after them is ignored.
    if (!parseHttpRequest(std::string_view(connection.in).substr(0, scan.length), request)) {
        respond(connection, errorResponse(400), false);
        return;
    }
    request.remoteAddr = connection.peerText;
    const HttpResponse response = callHandler(handler, request);
    // For HEAD the body is left out, but Content-Length still gives its size.
    respond(connection, response, request.method == "HEAD");
}

void readFrom(Connection& connection, const HttpServer::Handler& handler) {
    char buffer[kReceiveChunk];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
        // EAGAIN, EWOULDBLOCK and EINTR leave the connection for the next poll round; any other
        // error closes it.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closeConnection(connection);
        return;
    }
    // While draining, incoming bytes are discarded; only the peer's close (0) matters.
    if (connection.phase == Phase::Draining) {
        if (n == 0) closeConnection(connection);
        return;
    }
    connection.in.append(buffer, size_t(n));
    // A return of 0 appends nothing and tells answerIfReady the peer has closed.
    answerIfReady(connection, handler, n == 0);
}

// The oldest connection (of `peer`, or of anyone when null) still waiting for its request,
// else the oldest one draining; none when every connection is busy answering.
Connection* evictionCandidate(std::vector<Connection>& connections, const uint32_t* peer) {
    // All Reading connections are searched before any Draining one, and Writing connections are
    // never picked. Since run appends connections in accept order, the first match is the oldest.
    for (Phase phase : {Phase::Reading, Phase::Draining})
        for (Connection& connection : connections)
            if (connection.fd >= 0 && connection.phase == phase && (!peer || connection.peer == *peer))
                return &connection;
    return nullptr;
}

}  // namespace

bool HttpServer::start(uint16_t startPort, Handler handler) {
    // A running server is stopped first, so calling start again replaces it.
    stop();
    for (int i = 0; i < kPortsTried; ++i) {
        const int portNumber = int(startPort) + i;
        if (portNumber > 65535) break;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // Failing to create a socket ends the search at once without trying further ports, and
        // logs the same warning as when no port was free.
        if (fd < 0) {
            handler_ = nullptr;
            logWarn("Fernbedienung: kein freier Port ab {}", startPort);
            return false;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // a restart keeps its port
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(uint16_t(portNumber));
        // A port in use fails bind, so the next port is tried.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
            ::close(fd);
            continue;
        }
        listenSocket_ = fd;
        port_ = uint16_t(portNumber);
        handler_ = std::move(handler);
        // Cleared before the thread starts; a stop_ left set by an earlier stop would otherwise
        // end the new loop at once.
        stop_.store(false);
        // Set before the thread exists, so a stop() racing with startup still joins it.
        running_.store(true, std::memory_order_release);
        thread_ = std::thread([this] { run(); });
        logInfo("Fernbedienung: lauscht auf Port {}", port_);
        return true;
    }
    handler_ = nullptr;
    logWarn("Fernbedienung: kein freier Port ab {}", startPort);
    return false;
}

void HttpServer::stop() {
    // For a server that never started, only the handler is dropped.
    if (running_.load(std::memory_order_acquire)) {
        stop_.store(true);
        // The thread sees stop_ within one poll timeout (kAcceptPollMs) and closes its own
        // connections before returning.
        if (thread_.joinable()) thread_.join();
        ::close(listenSocket_);
        listenSocket_ = -1;
        running_.store(false, std::memory_order_release);
    }
    handler_ = nullptr;
}

std::vector<std::string> HttpServer::lanAddresses() {
    const std::vector<AdapterAddress> adapters = readAdapters();
    return orderLanAddresses(adapters);
}

void HttpServer::run() {
    setCurrentThreadName("remote-http");
    std::vector<AdapterAddress> ownAdapters = readAdapters();
    Clock::time_point adaptersRead = Clock::now();
    std::vector<Connection> connections;
    std::vector<pollfd> polls;

    while (!stop_.load()) {
        Clock::time_point now = Clock::now();
        // Deadlines: a request still arriving gets its 400; anything else simply ends.
        Clock::time_point nextDeadline = now + std::chrono::milliseconds(kAcceptPollMs);
        for (Connection& connection : connections) {
            if (connection.fd < 0) continue;
            if (connection.phase == Phase::Draining) {
                // Draining connections answer only to drainUntil, not to the 3-s deadline, so one
                // can live up to 500 ms past it.
                if (now >= connection.drainUntil)
                    closeConnection(connection);
                else
                    nextDeadline = std::min(nextDeadline, connection.drainUntil);
                continue;
            }
            if (now < connection.deadline) {
                nextDeadline = std::min(nextDeadline, connection.deadline);
                continue;
            }
            if (connection.phase == Phase::Reading) {
                respond(connection, errorResponse(400), false);
                // If the 400 could not be sent at once, the connection is closed rather than kept
                // past its deadline; a 400 sent in full moves on to Draining.
                if (connection.fd >= 0 && connection.phase == Phase::Writing) closeConnection(connection);
            } else {
                // A response still being written at the deadline is abandoned.
                closeConnection(connection);
            }
        }
        // Closed entries go before the poll list is built, so that list and `connections` stay
        // index-aligned.
        std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });

        polls.clear();
        polls.push_back({listenSocket_, POLLIN, 0});
        for (const Connection& connection : connections)
            polls.push_back({connection.fd, short(connection.phase == Phase::Writing ? POLLOUT : POLLIN), 0});
        // Rounding up keeps a deadline 0.3 ms away from becoming a 0-ms wait that would spin. The
        // clamp keeps the wait between 0 and 200 ms.
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(nextDeadline - now).count();
        // Any poll failure other than EINTR ends the loop, which then closes every connection.
        if (::poll(polls.data(), polls.size(), int(std::clamp<long long>(waitMs, 0, kAcceptPollMs))) < 0 &&
            errno != EINTR)
            break;

        // Existing connections first (their indices match the poll list), then new ones.
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            // polls[0] is the listening socket, so connection i is at index i + 1. Nothing is
            // added to `connections` between poll and this loop.
            const short events = polls[i + 1].revents;
            if (connection.fd < 0 || events == 0) continue;
            if (connection.phase == Phase::Writing) {
                if (!sendSome(connection))
                    closeConnection(connection);
                else
                    finishOrDrain(connection);
            } else {
                readFrom(connection, handler_);
            }
        }
        std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });

        // With nothing waiting on the listening socket, the loop starts its next turn.
        if (!(polls[0].revents & POLLIN)) continue;
        now = Clock::now();
        if (now - adaptersRead > kAdapterRefresh) {
            ownAdapters = readAdapters();
            adaptersRead = now;
        }
        // The listening socket is non-blocking, so accept4 fails once the queue is empty. At most
        // 64 connections are taken per turn.
        for (int accepted = 0; accepted < kMaxConnections; ++accepted) {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            const int fd =
                ::accept4(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            const uint32_t peer = ntohl(address.sin_addr.s_addr);
            // Peers outside the LAN, as judged against this thread's adapter snapshot, are closed
            // without any response.
            if (address.sin_family != AF_INET || !isLanPeer(peer, ownAdapters)) {
                ::close(fd);  // the remote answers the LAN only
                continue;
            }
            // Counts open connections, either of one peer or of everyone when `who` is null.
            const auto countOf = [&](const uint32_t* who) {
                return std::count_if(connections.begin(), connections.end(),
                                     [&](const Connection& c) { return c.fd >= 0 && (!who || c.peer == *who); });
            };
            // Reading first can answer a waiting request and move that connection to Writing or
            // Draining, which changes which connection evictionCandidate picks.
            if (countOf(&peer) >= kMaxPerClient || countOf(nullptr) >= kMaxConnections) {
                // Before anyone is closed, take what already arrived: a phone whose request is
                // waiting in its socket is answered rather than mistaken for an idle client.
                for (Connection& connection : connections)
                    if (connection.fd >= 0 && connection.phase == Phase::Reading) readFrom(connection, handler_);
                std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
            }
            // Counts are taken again, because the read pass may have closed and erased
            // connections.
            const auto perPeer = countOf(&peer);
            Connection* evict = nullptr;
            // A client at its own limit loses one of its own connections. Only otherwise, when the
            // server as a whole is full, may anyone's connection be taken.
            if (perPeer >= kMaxPerClient)
                evict = evictionCandidate(connections, &peer);
            else if (countOf(nullptr) >= kMaxConnections)
                evict = evictionCandidate(connections, nullptr);
            const bool full = perPeer >= kMaxPerClient || countOf(nullptr) >= kMaxConnections;
            // When every connection that counts is busy writing, the newcomer is refused.
            if (full && !evict) {
                ::close(fd);
                continue;
            }
            if (evict) {
                // The evicted connection is closed without a response. `evict` points into
                // `connections` and is not used after the erase.
                closeConnection(*evict);
                std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
            }
            Connection connection;
            connection.fd = fd;
            connection.peer = peer;
            connection.peerText = dottedIpv4(peer);
            // Every connection accepted in this batch is timed from the same `now`. The 3.0 s are
            // converted to the clock's own duration.
            connection.deadline =
                now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kDeadlineSeconds));
            // Appending keeps `connections` in accept order, which evictionCandidate relies on to
            // find the oldest.
            connections.push_back(std::move(connection));
        }
    }
    // The listening socket is left open here; stop closes it after the join.
    for (Connection& connection : connections) closeConnection(connection);
}

}  // namespace net
