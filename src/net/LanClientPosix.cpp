// lanRequest over POSIX sockets: name lookup, non-blocking connect, send and receive, all bounded
// by one deadline on the steady clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include "net/Lan.h"
#include "net/LanResolve.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one file descriptor and closes it on destruction, so every early return in lanRequestVia
// releases the socket; a negative descriptor from a failed socket() is left alone.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

int millisecondsLeft(Clock::time_point deadline) {
    // Rounds down to whole milliseconds and never goes below zero, so with under 1 ms left the
    // wait counts as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `events` are ready on `fd` or the deadline passes; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, left);
        // revents is not examined: an error or hang-up also counts as ready, and the following
        // getsockopt, send or recv reports it.
        if (ready > 0) return true;
        if (ready == 0) return false;
        // A signal that interrupts poll leads to a retry, with the time left recomputed from the
        // deadline.
        if (errno != EINTR) return false;
    }
}

// Splits "host[:port]"; the port defaults to 80.
bool splitHostPort(std::string_view hostText, std::string& host, std::string& port) {
    const size_t colon = hostText.rfind(':');
    if (colon == std::string_view::npos) {
        host.assign(hostText);
        port = "80";
        return !host.empty();
    }
    host.assign(hostText.substr(0, colon));
    port.assign(hostText.substr(colon + 1));
    if (host.empty() || port.empty() || port.size() > 5) return false;
    for (const char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

bool connectBefore(int fd, const sockaddr_in& address, Clock::time_point deadline) {
    // On the non-blocking socket, connect normally returns EINPROGRESS; any other failure ends the
    // attempt at once.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        return false;
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    // Writable also means "failed": the outcome of a non-blocking connect is in SO_ERROR.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool sendAllBefore(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE signal.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // Zero bytes sent or any other error fails the request; a partial send only trims what
        // remains.
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

std::string receiveUntil(int fd, Clock::time_point deadline) {
    std::string received;
    char buffer[4096];
    // The cap is tested before each read, so the result can pass it by less than one buffer: from
    // 1048575 bytes, one more recv of 4096 gives 1052671.
    while (received.size() < kLanResponseCap) {
        // A time-out or error ends receiving without failing; whatever already arrived is
        // returned.
        if (!waitFor(fd, POLLIN, deadline)) break;
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (count <= 0) break;
        received.append(buffer, static_cast<size_t>(count));
    }
    return received;
}

// What the lookup thread and the waiting caller share; the thread keeps it alive after the caller
// has given up.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;                // guarded by mutex
    std::optional<uint32_t> address;  // guarded by mutex
};

}  // namespace

std::optional<uint32_t> systemIpv4Lookup(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    // Only the first result is used; s_addr is already in network byte order.
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &addresses) != 0 || !addresses) return std::nullopt;
    std::optional<uint32_t> address;
    if (addresses->ai_family == AF_INET && addresses->ai_addrlen >= sizeof(sockaddr_in))
        address = reinterpret_cast<const sockaddr_in*>(addresses->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(addresses);
    return address;
}

std::optional<uint32_t> resolveIpv4Before(const std::string& name, Clock::time_point deadline,
                                          const Ipv4Lookup& lookup) {
    in_addr numeric{};
    if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1) return numeric.s_addr;
    if (!lookup) return std::nullopt;

    // Shared ownership lets a thread that finishes after the caller stopped waiting still write
    // into live state.
    auto pending = std::make_shared<PendingLookup>();
    try {
        // The thread captures copies of the name and the lookup, so it uses nothing of the
        // caller's once the caller has returned.
        std::thread([pending, name, lookup] {
            std::optional<uint32_t> address = lookup(name);
            std::lock_guard lock(pending->mutex);
            pending->address = address;
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had: treat the name as unreachable
    }
    std::unique_lock lock(pending->mutex);
    // The predicate guards against spurious wake-ups. When the deadline passes first, the caller
    // returns none and the thread's late answer is dropped with the last shared reference.
    if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) return std::nullopt;
    return pending->address;
}

LanResponse lanRequest(std::string_view host, std::string_view method, std::string_view path, std::string_view body,
                       int timeoutMs) {
    return lanRequestVia(systemIpv4Lookup, host, method, path, body, timeoutMs);
}

LanResponse lanRequestVia(const Ipv4Lookup& lookup, std::string_view host, std::string_view method,
                          std::string_view path, std::string_view body, int timeoutMs) {
    // The deadline is fixed before any other step, so validation, lookup, connect, send and
    // receive all share it; a zero or negative timeout makes every wait fail at once.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    // path[0] is only read after isSafeRequestToken has refused an empty path.
    if (!isSafeRequestToken(host) || !isSafeRequestToken(method) || !isSafeRequestToken(path) || path[0] != '/')
        return {};
    std::string hostName, port;
    if (!splitHostPort(host, hostName, port)) return {};
    unsigned portNumber = 0;  // at most five digits, checked by splitHostPort
    // Five digits at most keep this within unsigned; 0 and values above 65535, such as 70000, are
    // refused next.
    for (const char c : port) portNumber = portNumber * 10 + unsigned(c - '0');
    if (portNumber == 0 || portNumber > 65535) return {};
    const std::optional<uint32_t> ipv4 = resolveIpv4Before(hostName, deadline, lookup);
    if (!ipv4) return {};

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(portNumber));
    address.sin_addr.s_addr = *ipv4;
    // Created non-blocking so that poll can bound connect, send and recv; CLOEXEC keeps the
    // descriptor out of child processes.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0 || !connectBefore(socket.fd(), address, deadline)) return {};

    std::string request;
    request.reserve(128 + path.size() + body.size());
    request.append(method).append(" ").append(path).append(" HTTP/1.1\r\nHost: ").append(host);
    // Connection: close makes the device end the stream after its answer, which is what
    // receiveUntil waits for.
    request.append("\r\nConnection: close\r\n");
    if (!body.empty())
        request.append("Content-Type: application/json\r\nContent-Length: ")
            .append(std::to_string(body.size()))
            .append("\r\n");
    request.append("\r\n").append(body);
    if (!sendAllBefore(socket.fd(), request, deadline)) return {};

    // Whatever arrived before close, cap or deadline is parsed; an empty reply, or one not
    // starting with HTTP/, gives status 0.
    return parseLanResponse(receiveUntil(socket.fd(), deadline));
}

}  // namespace net
