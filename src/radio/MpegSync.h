// Where MPEG audio frames begin in bytes that may start anywhere (a seek into the stored stream):
// a header counts only when the header of the next frame follows exactly one frame length later,
// so bytes inside a frame that happen to look like a header are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct MpegHeader {
    int version = 1;  // 1, 2 or 25 (MPEG 2.5)
    int layer = 3;    // 1, 2 or 3
    uint32_t sampleRate = 0;
    size_t frameBytes = 0;  // the whole frame, header included
};

// The header at the start of `bytes` (at least 4 of them); none for a reserved or free-format one.
std::optional<MpegHeader> parseMpegHeader(std::string_view bytes);

// Offset of the first frame header confirmed by the next one; npos when there is none.
size_t findMpegFrame(std::string_view bytes);
