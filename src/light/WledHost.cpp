// Host name checks and dotted IPv4 parsing for the WLED link.
#include "light/WledHost.h"

#include <array>
#include <cstring>

namespace light {

// The 253-character ceiling and the empty check come first; each character must then be an ASCII
// letter, a digit, "." or "-", so "_", ":", "/" and blanks all fail.
bool isValidWledHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (const char c : host) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '-') return false;
    }
    return true;
}

bool looksNumeric(std::string_view host) {
    if (host.empty()) return false;
    for (const char c : host)
        if ((c < '0' || c > '9') && c != '.') return false;
    return true;
}

std::optional<uint32_t> parseDottedIpv4(std::string_view host) {
    std::array<uint8_t, 4> bytes{};
    size_t part = 0;
    size_t at = 0;
    while (part < 4) {
        int value = 0, digits = 0;
        // The digits < 4 bound stops reading after four digits, so a long run like "12345" ends
        // with digits 4 and is refused below without value overflowing.
        while (at < host.size() && host[at] >= '0' && host[at] <= '9' && digits < 4) {
            value = value * 10 + (host[at] - '0');
            ++digits;
            ++at;
        }
        // "256" fails on value and "1..2.3" fails on zero digits; leading zeros pass, so "010"
        // reads as 10.
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        bytes[part++] = uint8_t(value);
        if (part < 4) {
            if (at >= host.size() || host[at] != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != host.size()) return std::nullopt;
    uint32_t address = 0;  // network byte order: the bytes in the order they are written
    std::memcpy(&address, bytes.data(), 4);
    return address;
}

}  // namespace light
