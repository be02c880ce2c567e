// The controller's address as the user typed it: which texts are acceptable host names, and the
// dotted IPv4 addresses that need no name lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace light {

// Not empty, at most 253 characters, only letters, digits, "." and "-". Anything else (a port, a
// path, blanks, control characters) is refused before anything is sent.
bool isValidWledHost(std::string_view host);

// A text of digits and dots only: a dotted IPv4 address to be used as it is (never looked up).
bool looksNumeric(std::string_view host);

// "a.b.c.d" with four decimal parts 0..255 as an IPv4 address in network byte order.
std::optional<uint32_t> parseDottedIpv4(std::string_view host);

}  // namespace light
