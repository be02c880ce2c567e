// LAN address order for the QR code and the LAN-only client test.
#include "remote/LanAddress.h"

#include <algorithm>

namespace net {
namespace {

bool inRange(uint32_t address, uint32_t base, int prefixBits) {
    const uint32_t mask = prefixBits == 0 ? 0 : ~uint32_t(0) << (32 - prefixBits);
    return (address & mask) == (base & mask);
}

// Packs four octets into one host-order value, with the first octet most significant; each
// argument is expected to be 0 to 255.
constexpr uint32_t ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

bool isPrivate(uint32_t address) {
    return inRange(address, ipv4(10, 0, 0, 0), 8) || inRange(address, ipv4(172, 16, 0, 0), 12) ||
           inRange(address, ipv4(192, 168, 0, 0), 16);
}

// Lower ranks sort first: 192.168/16 is 0, 10/8 is 1, and anything else is 2, which for the
// filtered input means 172.16/12.
int preference(uint32_t address) {
    if (inRange(address, ipv4(192, 168, 0, 0), 16)) return 0;
    if (inRange(address, ipv4(10, 0, 0, 0), 8)) return 1;
    return 2;
}

}  // namespace

std::string dottedIpv4(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 255) + "." +
           std::to_string(address >> 8 & 255) + "." + std::to_string(address & 255);
}

std::vector<std::string> orderLanAddresses(std::span<const AdapterAddress> adapters) {
    std::vector<uint32_t> kept;
    for (const AdapterAddress& adapter : adapters)
        if (adapter.up && !adapter.loopback && isPrivate(adapter.address)) kept.push_back(adapter.address);
    // The stable sort keeps adapter order within one rank.
    std::stable_sort(kept.begin(), kept.end(), [](uint32_t a, uint32_t b) { return preference(a) < preference(b); });
    // Only neighbours are merged: an address repeated after another address of the same rank stays
    // twice.
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    std::vector<std::string> out;
    for (uint32_t address : kept) out.push_back(dottedIpv4(address));
    return out;
}

bool isLanPeer(uint32_t address, std::span<const AdapterAddress> ownAdapters) {
    // These fixed ranges are accepted without looking at the adapters.
    if (inRange(address, ipv4(127, 0, 0, 0), 8) || isPrivate(address) || inRange(address, ipv4(169, 254, 0, 0), 16) ||
        inRange(address, ipv4(100, 64, 0, 0), 10))
        return true;
    // Only adapters that are up with a non-zero netmask are used, because a zero mask would match
    // every address.
    return std::any_of(ownAdapters.begin(), ownAdapters.end(), [&](const AdapterAddress& own) {
        return own.up && own.netmask != 0 && (address & own.netmask) == (own.address & own.netmask);
    });
}

}  // namespace net
