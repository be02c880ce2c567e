// Frame offsets of an MPEG-1 Layer III stream (what lame writes at 32, 44.1 and 48 kHz), read from
// the frame headers: tests place titles on frame boundaries and check where the decoder says a
// frame began.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp3 {

// Byte offset of every frame, in order; stops at the first byte that is not a frame header.
inline std::vector<size_t> frameOffsets(const std::string& bytes) {
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<size_t> offsets;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const auto b = [&](size_t k) { return uint8_t(bytes[at + k]); };
        if (b(0) != 0xFF || (b(1) & 0xFE) != 0xFA) break;  // sync, MPEG-1, Layer III
        const int bitrate = kBitrates[b(2) >> 4], rate = kRates[(b(2) >> 2) & 3];
        if (bitrate == 0 || rate == 0) break;
        offsets.push_back(at);
        at += size_t(144000 * bitrate / rate + ((b(2) >> 1) & 1));
    }
    return offsets;
}

inline constexpr size_t kSamplesPerFrame = 1152;

}  // namespace mp3
