// Single instance with flock(2) and a UNIX-domain socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {

constexpr std::string_view kActivate = "activate\n";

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
              ::send(fd, kActivate.data(), kActivate.size(), MSG_NOSIGNAL) == ssize_t(kActivate.size());
    ::close(fd);
    return ok;
}

}  // namespace

std::filesystem::path instanceLockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return runtime;
    return dataDir();
}

InstanceLock::Outcome InstanceLock::acquire(const std::filesystem::path& folder,
                                            std::chrono::steady_clock::time_point deadline) {
    ensureFolder(folder, true);
    const std::filesystem::path lockPath = folder / "pulsoria.lock";
    socketPath_ = folder / "pulsoria.sock";
    for (;;) {
        lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {  // no lock possible: run rather than refuse to start
            logWarn("Sperrdatei nicht anlegbar: {}", std::strerror(errno));
            return Outcome::First;
        }
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) break;
        ::close(lockFd_);
        lockFd_ = -1;
        if (std::chrono::steady_clock::now() >= deadline)
            return sendActivate(socketPath_) ? Outcome::OtherActivated : Outcome::OtherUnreachable;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // We own the lock, so a socket file left there belongs to a crashed run.
    ::unlink(socketPath_.c_str());
    sockaddr_un addr{};
    if (!fillAddress(socketPath_, addr)) return Outcome::First;
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ >= 0 && (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                           ::listen(listenFd_, 4) != 0)) {
        logWarn("Aktivierungs-Socket nicht verfügbar: {}", std::strerror(errno));
        ::close(listenFd_);
        listenFd_ = -1;
    }
    return Outcome::First;
}

bool InstanceLock::activationRequested() {
    if (listenFd_ < 0) return false;
    bool requested = false;
    for (;;) {
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        // The sender writes its word right after connecting; wait briefly so it is not lost.
        pollfd p{client, POLLIN, 0};
        char buffer[16] = {};
        if (::poll(&p, 1, 100) > 0) {
            ssize_t n = ::recv(client, buffer, sizeof buffer - 1, MSG_DONTWAIT);
            if (n > 0 && std::string_view(buffer, size_t(n)).starts_with("activate")) requested = true;
        }
        ::close(client);
    }
    return requested;
}

InstanceLock::~InstanceLock() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the flock
}
