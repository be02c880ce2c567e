// Fuzzes one container parser of the tag reader (chosen at build time) over arbitrary bytes:
// tags, duration and the embedded cover.
#include <string_view>

#include "library/TagParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TagCollector c;
#if defined(FUZZ_CONTAINER_ID3)
    parseId3v2(bytes, c);
    id3v2Cover(bytes);
    id3v2TotalSize(bytes);
    if (size >= 128) parseId3v1(bytes.substr(size - 128), c);
    mpegDuration(bytes, 0, size, false);
#elif defined(FUZZ_CONTAINER_FLAC)
    // A FLAC stream as it starts a file, or behind an ID3v2 tag.
    const uint64_t id3Size = id3v2TotalSize(bytes);
    if (id3Size > 0 && id3Size <= size) {
        parseFlacAfterId3(bytes.substr(0, size_t(id3Size)), bytes.substr(size_t(id3Size)), c);
        flacAfterId3Cover(bytes.substr(0, size_t(id3Size)), bytes.substr(size_t(id3Size)));
    } else {
        parseFlac(bytes, c);
        flacCover(bytes);
    }
#elif defined(FUZZ_CONTAINER_OGG)
    parseOgg(bytes, bytes.substr(size / 2), c);
    oggCover(bytes);
#elif defined(FUZZ_CONTAINER_MP4)
    parseMp4Moov(bytes, c);
    mp4Cover(bytes);
#elif defined(FUZZ_CONTAINER_WAV)
    wavDuration(bytes);
    parseVorbisComments(bytes, c);
#endif
    return 0;
}
