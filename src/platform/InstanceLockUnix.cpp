// Single instance with flock(2) and a UNIX-domain socket.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {

constexpr std::string_view kActivateWord = "activate";
constexpr std::string_view kActivateLine = "activate\n";
// How long a connected client may take to write its word before it is dropped.
constexpr std::chrono::milliseconds kClientPatience{1000};

bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool sendActivate(const std::filesystem::path& socketPath) {
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, kActivateLine.data(), kActivateLine.size(), MSG_NOSIGNAL) == ssize_t(kActivateLine.size());
    ::close(fd);
    return ok;
}

}  // namespace

std::filesystem::path instanceLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return runtime;
    return dataDir();
}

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

InstanceLock::Outcome InstanceLock::acquire(const std::filesystem::path& folder,
                                            std::chrono::steady_clock::time_point deadline,
                                            const std::function<bool()>& stopWaiting) {
    ensureFolder(folder, true);
    socketPath_ = folder / "pulsoria.sock";
    for (;;) {
        const LockResult result = lockOnce(folder);
        if (result == LockResult::Failed) return Outcome::First;  // no lock possible: run rather than refuse
        if (result == LockResult::Taken) break;
        if (std::chrono::steady_clock::now() >= deadline)
            return sendActivate(socketPath_) ? Outcome::OtherActivated : Outcome::OtherUnreachable;
        if (stopWaiting && stopWaiting()) return Outcome::Interrupted;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (stopWaiting && stopWaiting()) return Outcome::Interrupted;
    }
    listenForActivation();
    return Outcome::First;
}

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
    if (!fillAddress(socketPath_, addr)) return;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ >= 0 &&
        (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0)) {
        logWarn("Aktivierungs-Socket nicht verfügbar: {}", std::strerror(errno));
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

bool InstanceLock::activationRequested() {
    if (listenFd_ < 0) return false;
    const auto now = std::chrono::steady_clock::now();
    // New connections take a free slot; with every slot busy they wait in the listen queue.
    for (PendingClient& client : pending_) {
        if (client.fd >= 0) continue;
        client.fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client.fd < 0) break;
        client.deadline = now + kClientPatience;
        client.length = 0;
    }
    // Read what each client has written so far; nothing here waits for a client.
    bool requested = false;
    for (PendingClient& client : pending_) {
        if (client.fd < 0) continue;
        bool done = false;
        for (;;) {
            const size_t room = client.word.size() - client.length;
            if (room == 0) {
                done = true;
                break;
            }
            const ssize_t n = ::recv(client.fd, client.word.data() + client.length, room, MSG_DONTWAIT);
            if (n > 0) {
                client.length += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            done = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);  // closed, or a real error
            break;
        }
        if (std::string_view(client.word.data(), client.length).starts_with(kActivateWord)) {
            requested = true;
            done = true;
        }
        if (done || now >= client.deadline) {
            ::close(client.fd);
            client.fd = -1;
        }
    }
    return requested;
}

InstanceLock::~InstanceLock() {
    for (PendingClient& client : pending_)
        if (client.fd >= 0) ::close(client.fd);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the flock
}
