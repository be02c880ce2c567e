// UdpSender over POSIX sockets: a non-blocking datagram socket, sendto with MSG_NOSIGNAL.
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include "light/UdpSender.h"

namespace light {

bool UdpSender::open(uint32_t address, uint16_t port) {
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    fd_ = fd;
    address_ = address;
    port_ = port;
    return true;
}

void UdpSender::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void UdpSender::send(std::span<const uint8_t> datagram) {
    if (fd_ < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = address_;
    // A full buffer or an unreachable port loses this datagram only; the next frame sends again.
    (void)::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace light
