// Which addresses the phone remote offers and which it answers: the PC's private IPv4 addresses
// in the order the QR code prefers, and the test that keeps clients from outside the LAN out.
// Pure code over address values; the socket backend supplies the adapter list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

// One IPv4 address of a network adapter, in host byte order.
struct AdapterAddress {
    uint32_t address = 0;
    uint32_t netmask = 0;
    bool up = false;
    bool loopback = false;
};

// "a.b.c.d".
std::string dottedIpv4(uint32_t address);

// Private addresses (10/8, 172.16/12, 192.168/16) of adapters that are up and not loopback,
// 192.168.* first, then 10.*, then the rest, adapter order kept within a group, adjacent
// duplicates removed.
std::vector<std::string> orderLanAddresses(std::span<const AdapterAddress> adapters);

// Whether a client may talk to the remote: loopback, the private ranges, link-local 169.254/16,
// the shared range 100.64/10, or an address inside the subnet of one of the PC's own adapters.
bool isLanPeer(uint32_t address, std::span<const AdapterAddress> ownAdapters);

}  // namespace net
