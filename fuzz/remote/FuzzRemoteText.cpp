// Fuzzes the texts guests send: the search normaliser gives single-blank words without upper-case
// ASCII, and a cleaned guest name is valid UTF-8 of at most 24 characters without controls or
// stray blanks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Utf8.h"
#include "remote/GuestText.h"
#include "remote/SearchFold.h"

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int variant : {0, 1}) {
        const std::string folded = foldSearchText(text, variant);
        check(folded.empty() || (folded.front() != ' ' && folded.back() != ' '));
        check(folded.find("  ") == std::string::npos);
        for (char c : folded) check(!(c >= 'A' && c <= 'Z') && uint8_t(c) >= 0x20);
    }
    const std::string name = cleanGuestName(text);
    check(isValidUtf8(name));
    check(name.empty() || (name.front() != ' ' && name.back() != ' '));
    check(name.find("  ") == std::string::npos);
    size_t characters = 0;
    for (char c : name) {
        characters += (uint8_t(c) & 0xC0) != 0x80;
        check(uint8_t(c) >= 0x20 && c != 0x7F);
    }
    check(characters <= 24);
    return 0;
}
