// Name resolution of the LAN client within its deadline, and the client with the lookup given
// (tests stand in a slow or failing resolver without sending anything over the network).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/Lan.h"

namespace net {

// A blocking lookup of one host name; the IPv4 address in network byte order, or none.
using Ipv4Lookup = std::function<std::optional<uint32_t>(const std::string& name)>;

// The system resolver (getaddrinfo, IPv4 only). May block for seconds.
std::optional<uint32_t> systemIpv4Lookup(const std::string& name);

// A dotted IPv4 address directly; any other name through `lookup` on a helper thread that owns
// a copy of everything it uses, so the caller can stop waiting at `deadline` and return while
// the lookup finishes on its own.
std::optional<uint32_t> resolveIpv4Before(const std::string& name, std::chrono::steady_clock::time_point deadline,
                                          const Ipv4Lookup& lookup);

// lanRequest with `lookup` in place of the system resolver; the deadline covers the lookup.
LanResponse lanRequestVia(const Ipv4Lookup& lookup, std::string_view host, std::string_view method,
                          std::string_view path, std::string_view body, int timeoutMs);

}  // namespace net
