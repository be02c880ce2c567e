// lyricsKey: trim (space, TAB, CR, LF), lower only A-Z, join with LF, hash with FNV-1a 64 from
// the program's own starting state.
#include "lyrics/LyricsKey.h"

#include <cstdint>
#include <cstdio>

#include "platform/Fnv1a.h"

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void hashLowered(uint64_t& state, std::string_view text) {
    for (char c : text) {
        const unsigned char byte =
            c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : static_cast<unsigned char>(c);
        state = fnv1a64(std::string_view(reinterpret_cast<const char*>(&byte), 1), state);
    }
}

}  // namespace

std::string lyricsKey(std::string_view artist, std::string_view title) {
    uint64_t state = kFnvStartState;
    hashLowered(state, trimmed(artist));
    hashLowered(state, "\n");
    hashLowered(state, trimmed(title));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(state));
    return hex;
}
