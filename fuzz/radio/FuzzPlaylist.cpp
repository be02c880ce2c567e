// Fuzzes the playlist picker with playlist texts: the stream it picks is an http(s) address taken
// from the text itself, an HLS playlist gives none, and the address test takes any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "radio/StreamAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string url = pickStreamUrl(text);
    if (!url.empty()) {
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) __builtin_trap();
        if (text.find(url) == std::string_view::npos) __builtin_trap();
        if (url.find('\n') != std::string::npos) __builtin_trap();
        if (text.find("#EXT-X-") != std::string_view::npos) __builtin_trap();
    }
    (void)isPlaylistAddress(text);
    return 0;
}
