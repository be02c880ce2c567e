// Percent-encoding of query values.
#include "net/PercentEncode.h"

namespace {

// Keeps only ASCII letters, digits and - . _ ~; every other byte, including each byte of a
// multi-byte UTF-8 character, is written as %XX.
bool keepsAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reserves the worst case, where every byte becomes three characters.
    out.reserve(text.size() * 3);
    for (char c : text) {
        // char may be signed, so the cast keeps byte >> 4 within 0..15 for bytes of 0x80 and up.
        const auto byte = static_cast<unsigned char>(c);
        if (keepsAsIs(byte)) {
            out += c;
        } else {
            out += '%';
            // High nibble first: a space, 0x20, becomes "%20" and the byte 0xC3 becomes "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}
