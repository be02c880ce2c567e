// Fuzzes the parser of playlists opened from outside (M3U, M3U8, PLS) over arbitrary text.
#include <cstdint>
#include <string_view>

#include "library/ExternalPlaylist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PlaylistEntries entries =
        parseExternalPlaylist(std::string_view(reinterpret_cast<const char*>(data), size), "/music/lists");
    for (const auto& stream : entries.streams)
        if (stream.find("://") == std::string::npos) __builtin_trap();
    return 0;
}
