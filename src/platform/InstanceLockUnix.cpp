// Single instance with flock(2) and a UNIX-domain socket.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ActivationMessage.h"
#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {

// How long a connected client may take to send its whole message before it is dropped.
constexpr std::chrono::milliseconds kClientPatience{5000};
// How long a later start may wait for the running instance to take its message.
constexpr timeval kSendPatience{5, 0};
// What one poll reads from one client at most, so a large path list never holds up a frame.
constexpr size_t kReadBudget = 256 * 1024;

// Copies the path and its terminating NUL into sun_path. The >= test keeps one byte for that NUL
// and refuses a path rather than cutting it short. On Linux sun_path holds 108 bytes, so a
// 107-character path fits and a 108-character one is refused.
bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Returns true only when the connection succeeded and every byte of the message was sent to the
// running instance.
bool sendMessage(const std::filesystem::path& socketPath, std::string_view message) {
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendPatience, sizeof kSendPatience);
    // SO_SNDTIMEO (kSendPatience, 5 s) limits each blocking send, so a running instance that never
    // reads cannot stall this start indefinitely.
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    while (ok && !message.empty()) {
        // A send may take fewer bytes than asked, so the loop drops what went out and sends the
        // rest. EINTR retries, and a zero or negative count ends the loop as a failure.
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE.
        const ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) message.remove_prefix(size_t(n));
    }
    ::close(fd);
    return ok;
}

// Only the user who runs this instance may activate it or hand it files.
bool fromThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the connecting process's credentials, and its uid is compared with this
    // process's effective uid. If the credentials cannot be read, the connection is refused.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        logWarn("Aktivierung ignoriert: Absender unbekannt ({})", std::strerror(errno));
        return false;
    }
    if (peer.uid == ::geteuid()) return true;
    logWarn("Aktivierung von Benutzer {} ignoriert (nicht der eigene Benutzer)", peer.uid);
    return false;
}

}  // namespace

// Uses XDG_RUNTIME_DIR only when it starts with '/'. An unset, empty or relative value falls back
// to dataDir().
std::filesystem::path instanceLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return runtime;
    return dataDir();
}

// On Taken, lockFd_ stays open, because closing it would release the flock. Any flock failure
// counts as Held, and the descriptor is closed so the next try opens the file afresh. Failed means
// the lock file could not be opened.
InstanceLock::LockResult InstanceLock::lockOnce(const std::filesystem::path& folder) {
    lockFd_ = ::open((folder / "pulsoria.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        logWarn("Sperrdatei nicht anlegbar: {}", std::strerror(errno));
        return LockResult::Failed;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return LockResult::Taken;
    ::close(lockFd_);
    lockFd_ = -1;
    return LockResult::Held;
}

// Retries every 200 ms until the lock is taken, the deadline passes or stopWaiting returns true.
// With a deadline 1 s away there are about six tries, after which handOver is sent to the holder
// as an activation message.
InstanceLock::Outcome InstanceLock::acquire(const std::filesystem::path& folder,
                                            std::chrono::steady_clock::time_point deadline,
                                            const std::function<bool()>& stopWaiting,
                                            const std::vector<std::string>& handOver) {
    // socketPath_ is set before the loop because the deadline branch needs it for sendMessage as
    // well as listenForActivation.
    ensureFolder(folder, true);
    socketPath_ = folder / "pulsoria.sock";
    for (;;) {
        const LockResult result = lockOnce(folder);
        if (result == LockResult::Failed) return Outcome::First;  // no lock possible: run rather than refuse
        if (result == LockResult::Taken) break;
        // The deadline is checked before sleeping, so a deadline already past means exactly one
        // lock attempt and then the hand-over.
        if (std::chrono::steady_clock::now() >= deadline)
            return sendMessage(socketPath_, encodeActivation(handOver)) ? Outcome::OtherActivated
                                                                        : Outcome::OtherUnreachable;
        // stopWaiting is asked on both sides of the sleep, so a stop request never waits out a
        // further 200 ms before the next lock attempt.
        if (stopWaiting && stopWaiting()) return Outcome::Interrupted;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (stopWaiting && stopWaiting()) return Outcome::Interrupted;
    }
    listenForActivation();
    return Outcome::First;
}

// Makes one attempt, with no waiting and no message to the holder. Both Held and Failed give false
// here, whereas acquire runs as first instance on Failed.
bool InstanceLock::tryAcquire(const std::filesystem::path& folder) {
    ensureFolder(folder, true);
    socketPath_ = folder / "pulsoria.sock";
    if (lockOnce(folder) != LockResult::Taken) return false;
    listenForActivation();
    return true;
}

void InstanceLock::listenForActivation() {
    // We own the lock, so a socket file left there belongs to a crashed run.
    ::unlink(socketPath_.c_str());
    sockaddr_un addr{};
    // A path too long for sun_path leaves listenFd_ at -1, so activationRequested always reports
    // false.
    if (!fillAddress(socketPath_, addr)) return;
    // The socket is non-blocking, so accept4 in acceptClients returns at once when no one is
    // connecting.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ >= 0 &&
        (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0)) {
        logWarn("Aktivierungs-Socket nicht verfügbar: {}", std::strerror(errno));
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

// Fills only free slots of pending_ (fd < 0). Any accept4 failure, including EAGAIN when the queue
// is empty, ends the whole pass. A connection from another user is closed, and the same slot tries
// the next one.
void InstanceLock::acceptClients(std::chrono::steady_clock::time_point now) {
    // New connections take a free slot; with every slot busy they wait in the listen queue.
    for (PendingClient& client : pending_) {
        if (client.fd >= 0) continue;
        for (;;) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (!fromThisUser(fd)) {
                ::close(fd);
                continue;
            }
            client.fd = fd;
            // Each accepted client gets kClientPatience (5 s) from this poll to deliver its
            // complete message.
            client.deadline = now + kClientPatience;
            client.received.clear();
            break;
        }
    }
}

// Returns true when the slot should be closed: the message decoded, was refused, the peer closed
// or failed, or the deadline passed. False keeps it for the next poll. Data already buffered is
// decoded first, so a complete message needs no recv.
bool InstanceLock::readClient(PendingClient& client, bool& requested) {
    bool closed = false;
    size_t budget = kReadBudget;
    std::array<char, 16384> chunk;
    ActivationDecode decoded = decodeActivation(client.received);
    while (decoded.state == ActivationDecode::State::NeedMore && budget > 0) {
        // Reads stop at a complete decode, at EAGAIN, or once kReadBudget bytes came in during
        // this call. With 16384-byte chunks that is sixteen full reads, so a 1 MiB list needs at
        // least four polls.
        const ssize_t n = ::recv(client.fd, chunk.data(), std::min(chunk.size(), budget), MSG_DONTWAIT);
        if (n > 0) {
            client.received.append(chunk.data(), size_t(n));
            budget -= size_t(n);
            decoded = decodeActivation(client.received);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // n == 0 means the peer shut down. An errno other than EAGAIN/EWOULDBLOCK is a real error,
        // and both close the slot. Running dry only pauses reading until the next poll.
        closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);  // closed, or a real error
        break;
    }
    switch (decoded.state) {
        case ActivationDecode::State::Activate:
            requested = true;
            return true;
        case ActivationDecode::State::Paths:
            logInfo("Weiterer Start übergibt {} Pfade", decoded.paths.size());
            // The paths collect in handedPaths_ until takeHandedPaths hands them over.
            for (std::string& path : decoded.paths) handedPaths_.push_back(std::move(path));
            requested = true;
            return true;
        case ActivationDecode::State::Refused:
            logWarn("Aktivierung abgelehnt: {}", decoded.error);
            return true;
        case ActivationDecode::State::NeedMore:
            break;
    }
    // An incomplete message keeps its slot while the peer is open and the deadline has not passed.
    // The warning is logged only when bytes arrived, so a bare connect-and-close is dropped
    // silently.
    if (!closed && std::chrono::steady_clock::now() < client.deadline) return false;
    if (!client.received.empty()) logWarn("Aktivierung abgelehnt: Nachricht unvollständig");
    return true;
}

// Polls without blocking. Returns true when at least one client finished an activation or a path
// list during this call; the paths themselves are fetched with takeHandedPaths.
bool InstanceLock::activationRequested() {
    if (listenFd_ < 0) return false;
    acceptClients(std::chrono::steady_clock::now());
    // Read what each client has sent so far; nothing here waits for a client.
    bool requested = false;
    for (PendingClient& client : pending_) {
        if (client.fd < 0) continue;
        if (!readClient(client, requested)) continue;
        ::close(client.fd);
        // fd = -1 frees the slot for the next acceptClients pass.
        client.fd = -1;
        client.received = std::string();  // gives back the memory of a large list
    }
    return requested;
}

std::vector<std::string> InstanceLock::takeHandedPaths() {
    // Leaves handedPaths_ empty, so each handed path is returned exactly once.
    return std::exchange(handedPaths_, {});
}

// The socket file is removed only when this instance listened on it. It is removed before the
// flock is released, so a successor that takes the lock afterwards cannot lose its fresh socket to
// this unlink.
InstanceLock::~InstanceLock() {
    for (PendingClient& client : pending_)
        if (client.fd >= 0) ::close(client.fd);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the flock
}
