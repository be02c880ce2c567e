// Building Huffman lookup tables and the bit reader's marker handling.
#include "render/JpegHuffman.h"

bool buildHuffmanTable(std::span<const uint8_t, 16> counts, std::span<const uint8_t> symbols, JpegHuffmanTable& table) {
    table = JpegHuffmanTable{};
    constexpr int kFast = JpegHuffmanTable::kFastBits;
    uint32_t code = 0;
    int index = 0;
    // Canonical codes: each length's codes follow on from the last one, and the running code is
    // doubled when the length grows by one.
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[size_t(length - 1)];
        // Chosen so that the first code of this length plus offset is the index of its first
        // symbol.
        table.offset[size_t(length)] = index - int(code);
        for (int i = 0; i < n; ++i, ++index, ++code) {
            if (size_t(index) >= symbols.size() || code >= (1u << length)) return false;  // overfull lengths
            table.symbols[size_t(index)] = symbols[size_t(index)];
            if (length <= kFast) {
                // Every 9-bit lookahead that starts with this code maps to it: a 3-bit code fills
                // 64 entries.
                const uint32_t first = code << (kFast - length);
                for (uint32_t j = 0; j < (1u << (kFast - length)); ++j)
                    table.fast[first + j] = uint16_t((length << 8) | symbols[size_t(index)]);
            }
        }
        // The first code of the next length, left-aligned: two 2-bit codes 00 and 01 leave code 2,
        // so limit[2] is 0x8000.
        table.limit[size_t(length)] = code << (16 - length);
        code <<= 1;
    }
    table.limit[17] = 0xFFFFFFFFu;
    table.count = index;
    // Short AC codes whose value bits fit the lookahead too are decoded in one step.
    for (uint32_t i = 0; i < table.fast.size(); ++i) {
        const int entry = table.fast[i];
        if (!entry) continue;
        const int length = entry >> 8;
        const int run = (entry >> 4) & 15;
        const int size = entry & 15;
        if (!size || length + size > kFast) continue;
        // Drops the code bits and keeps the top size bits: with a 3-bit code and size 2, bits 10
        // give 2 and bits 01 give 1 − 3 = −2.
        int value = int((i << length) & ((1u << kFast) - 1)) >> (kFast - size);
        if (value < (1 << (size - 1))) value -= (1 << size) - 1;
        // The range keeps value · 256 inside int16.
        if (value < -128 || value > 127) continue;
        table.fastAc[i] = int16_t(value * 256 + run * 16 + length + size);
    }
    table.defined = true;
    return true;
}

bool JpegBitReader::restart(int n) {
    buffer_ = 0;
    count_ = 0;
    padding_ = 0;
    atMarker_ = false;
    // Valid data leaves only the padding bits of its last byte before the marker.
    while (position_ < bytes_.size() && bytes_[position_] != 0xFF) ++position_;
    while (position_ < bytes_.size() && bytes_[position_] == 0xFF) ++position_;  // fill bytes
    // Needs RSTn right after the fill bytes, n being the expected index.
    if (position_ >= bytes_.size() || bytes_[position_] != 0xD0 + n) return false;
    ++position_;
    return true;
}

size_t JpegBitReader::markerPosition() const {
    size_t at = position_;
    // Once a marker was reached, position_ already rests on its FF.
    if (atMarker_) return at;
    while (at + 1 < bytes_.size()) {
        if (bytes_[at] == 0xFF && bytes_[at + 1] != 0) return at;
        ++at;
    }
    return bytes_.size();
}
