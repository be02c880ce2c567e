// MPEG audio frame headers (ISO 11172-3, 13818-3 and the 2.5 extension) and frame synchronisation.
#include "radio/MpegSync.h"

namespace {

// kbit/s by [MPEG-1 or not][layer - 1][index]; index 0 (free format) and 15 are refused.
constexpr uint16_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// Indexed by the two rate bits, where the value 3 is refused; for example index 0 gives 22050 Hz
// for MPEG-2.
constexpr uint32_t kRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for 2, quartered for 2.5

}  // namespace

std::optional<MpegHeader> parseMpegHeader(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const auto b = [&](size_t i) { return uint8_t(bytes[i]); };
    // The first 11 bits have to be set: a 0xFF byte followed by a byte with its top three bits
    // set.
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (b(1) >> 3) & 3, layerBits = (b(1) >> 1) & 3;
    const int bitrateIndex = b(2) >> 4, rateIndex = (b(2) >> 2) & 3, padding = (b(2) >> 1) & 1;
    // Version bits 01 and layer bits 00 are reserved, and bitrate index 0 is free format, which
    // has no fixed frame length to check.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    MpegHeader h;
    // Version bits 11, 10 and 00 map to 1, 2 and 25; the layer bits run backwards, so 11 means
    // layer 1.
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.sampleRate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    const uint32_t bitrate = uint32_t(kBitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex]) * 1000;
    // Layer 1 counts 4-byte slots, padding included. For MPEG-1 layer 3 at 128 kbit/s and 44100
    // Hz, 144 × 128000 / 44100 truncates to 417, or 418 with padding.
    if (h.layer == 1)
        h.frameBytes = (12 * bitrate / h.sampleRate + uint32_t(padding)) * 4;
    else if (h.layer == 3 && h.version != 1)
        h.frameBytes = 72 * bitrate / h.sampleRate + uint32_t(padding);
    else
        h.frameBytes = 144 * bitrate / h.sampleRate + uint32_t(padding);
    return h;
}

size_t findMpegFrame(std::string_view bytes) {
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        const auto first = parseMpegHeader(bytes.substr(at));
        // The next header must lie fully inside the bytes, so a candidate whose following frame
        // runs past the end is never confirmed.
        if (!first || at + first->frameBytes + 4 > bytes.size()) continue;
        const auto next = parseMpegHeader(bytes.substr(at + first->frameBytes));
        // The bitrate may differ between the two frames, as it does in variable-rate streams;
        // version, layer and sample rate may not.
        if (next && next->version == first->version && next->layer == first->layer &&
            next->sampleRate == first->sampleRate)
            return at;
    }
    return std::string_view::npos;
}
