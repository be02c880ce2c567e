// Guest names, ids and tags.
#include "remote/GuestText.h"

#include <cstdint>

#include "platform/Utf8.h"

namespace {

// Length of the valid UTF-8 sequence at `i`, 0 when it is not one.
size_t sequenceLength(std::string_view text, size_t i) {
    // Returns the first length from 1 to 4 that isValidUtf8 accepts, never reading past the end of
    // `text`.
    for (size_t length = 1; length <= 4 && i + length <= text.size(); ++length)
        if (isValidUtf8(text.substr(i, length))) return length;
    return 0;
}

}  // namespace

std::string cleanGuestName(std::string_view name) {
    std::string out;
    size_t characters = 0;
    // The cap counts characters, not bytes: 24 four-byte characters give 96 bytes. Dropped
    // characters and skipped blanks do not count toward it.
    for (size_t i = 0; i < name.size() && characters < 24;) {
        const size_t length = sequenceLength(name, i);
        if (length == 0) {
            ++i;  // a stray byte of a broken sequence
            continue;
        }
        const std::string_view character = name.substr(i, length);
        i += length;
        const auto first = uint8_t(character[0]);
        // Tabs, newlines and other C0 controls are dropped here, so the only blank the later steps
        // see is the ASCII space.
        if (length == 1 && (first < 0x20 || first == 0x7F)) continue;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so this test drops exactly the C1
        // controls and keeps U+00A0 and above.
        if (length == 2 && first == 0xC2 && uint8_t(character[1]) < 0xA0) continue;  // C1 controls
        if (character == " ") {
            if (out.empty() || out.back() == ' ') continue;
        }
        out += character;
        ++characters;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string guestIdFor(std::string_view given, std::string_view clientAddress) {
    // Length is checked first: an id of 7 or 33 characters falls back to the client address before
    // its bytes are looked at.
    if (given.size() < 8 || given.size() > 32) return std::string(clientAddress);
    for (char c : given)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::string(clientAddress);
    return std::string(given);
}

std::string guestTag(std::string_view guestId) {
    uint32_t hash = 0x811C9DC5u;
    for (char c : guestId) {
        hash ^= uint8_t(c);
        // Multiplication wraps modulo 2^32 in uint32_t, which the hash relies on.
        hash *= 0x01000193u;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(8, '0');
    // Digits are filled from the right, the low nibble first, so the tag reads as the hash in
    // big-endian hex: 0x0000ABCD gives "0000abcd".
    for (int i = 7; i >= 0; --i, hash >>= 4) out[size_t(i)] = kHex[hash & 15];
    return out;
}
