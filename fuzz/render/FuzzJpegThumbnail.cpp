// Fuzzes the thumbnail JPEG decoder (marker walk, Huffman tables, sequential and progressive
// scans, restart markers, reduced transforms and colour output) at a scale the input picks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/JpegThumbnailDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int denominator = 1 << (size % 4);
    const JpegDecodeResult result = decodeJpegScaled(std::span(data, size), denominator);
    if (result.outcome == JpegOutcome::decoded &&
        result.picture.rgba.size() != size_t(result.picture.width) * size_t(result.picture.height) * 4)
        __builtin_trap();
    return 0;
}
