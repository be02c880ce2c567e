// The LAN addresses offered in the QR code and the LAN-only client test.
#include <vector>

#include <gtest/gtest.h>

#include "remote/LanAddress.h"

using namespace net;

namespace {
// Packs four octets with the first one in the top byte, so ip(192, 168, 1, 20) is 0xC0A80114, the
// form that orderLanAddresses and isLanPeer take and dottedIpv4 prints.
constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}
// By default an adapter is up, not loopback, and has a /24 mask, so only the tests that need
// another state have to say so.
AdapterAddress adapter(uint32_t address, bool up = true, bool loopback = false, uint32_t mask = ip(255, 255, 255, 0)) {
    return {address, mask, up, loopback};
}
}  // namespace

TEST(LanAddresses, OrderAndFilter) {
    const std::vector<AdapterAddress> adapters = {
        adapter(ip(127, 0, 0, 1), true, true),
        adapter(ip(10, 0, 0, 5)),
        adapter(ip(169, 254, 3, 4)),
        adapter(ip(172, 20, 1, 2)),
        adapter(ip(192, 168, 1, 20)),
        adapter(ip(192, 168, 1, 20)),
        adapter(ip(192, 168, 7, 7), false),
        adapter(ip(8, 8, 8, 8)),
        adapter(ip(172, 32, 0, 1)),
        adapter(ip(192, 168, 2, 1)),
    };
    EXPECT_EQ(orderLanAddresses(adapters),
              (std::vector<std::string>{"192.168.1.20", "192.168.2.1", "10.0.0.5", "172.20.1.2"}));
    EXPECT_TRUE(orderLanAddresses({}).empty());
}

TEST(LanAddresses, PeersFromTheLanOnly) {
    const std::vector<AdapterAddress> own = {adapter(ip(203, 0, 113, 9), true, false, ip(255, 255, 255, 0))};
    const std::pair<uint32_t, bool> cases[] = {
        {ip(127, 0, 0, 1), true},     {ip(127, 9, 9, 9), true},     {ip(10, 200, 1, 1), true},
        {ip(172, 16, 0, 1), true},    {ip(172, 31, 255, 1), true},  {ip(172, 32, 0, 1), false},
        {ip(192, 168, 5, 5), true},   {ip(169, 254, 1, 1), true},   {ip(100, 64, 0, 1), true},
        {ip(100, 127, 255, 1), true}, {ip(100, 128, 0, 1), false},  {ip(8, 8, 8, 8), false},
        {ip(203, 0, 113, 77), true},  {ip(203, 0, 114, 77), false}, {ip(11, 0, 0, 1), false},
    };
    // The streamed dotted address names the failing case in the test output.
    for (const auto& [address, allowed] : cases) EXPECT_EQ(isLanPeer(address, own), allowed) << dottedIpv4(address);
    // An adapter that is down contributes no subnet.
    const std::vector<AdapterAddress> down = {adapter(ip(203, 0, 113, 9), false)};
    // This is the same address that passed above, so the up flag alone decides the result.
    EXPECT_FALSE(isLanPeer(ip(203, 0, 113, 77), down));
}
