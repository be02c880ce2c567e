// A non-blocking UDP socket that sends datagrams to one IPv4 address and port. Send errors are
// ignored: the next frame simply tries again. Frame-loop thread only.
#pragma once

#include <cstdint>
#include <span>

namespace light {

class UdpSender {
public:
    UdpSender() = default;
    ~UdpSender() { close(); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // `address` in network byte order. Replaces an open socket; false when none could be made.
    bool open(uint32_t address, uint16_t port);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // One non-blocking send of the whole datagram; never waits, never reports.
    void send(std::span<const uint8_t> datagram);

private:
    int fd_ = -1;
    uint32_t address_ = 0;  // network byte order
    uint16_t port_ = 0;
};

}  // namespace light
