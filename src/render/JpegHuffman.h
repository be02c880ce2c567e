// Huffman tables of a JPEG scan with 9-bit lookahead, and the bit reader over entropy-coded
// bytes (byte stuffing undone, stops at the next marker). Pure code; the hot paths are inline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct JpegHuffmanTable {
    static constexpr int kFastBits = 9;
    // Next 9 bits → (code length << 8) | symbol; 0 when the code is longer than 9 bits.
    std::array<uint16_t, 1 << kFastBits> fast{};
    // AC tables: next 9 bits → (value << 8) | (zero run << 4) | (code + value bits) when both fit
    // and the value lies in -128..127; else 0.
    std::array<int16_t, 1 << kFastBits> fastAc{};
    // A 16-bit left-aligned lookahead below limit[n] holds a code of at most n bits.
    std::array<uint32_t, 18> limit{};
    std::array<int, 17> offset{};  // symbol index = code of n bits + offset[n]
    std::array<uint8_t, 256> symbols{};
    int count = 0;
    bool defined = false;
};

// Builds the table from the DHT code counts per length and the symbols; false when the counts
// overflow the code space.
bool buildHuffmanTable(std::span<const uint8_t, 16> counts, std::span<const uint8_t> symbols, JpegHuffmanTable& table);

// Reads the entropy-coded bytes from `position`: "FF 00" is a data byte FF; any other FF starts a
// marker, where reading stops and zero bits follow (as they do past the end). Consuming those zero
// bits means the data ran short: `overrun` tells.
class JpegBitReader {
public:
    JpegBitReader(std::span<const uint8_t> bytes, size_t position) : bytes_(bytes), position_(position) {}

    // Makes at least 57 bits available.
    void refill() {
        while (count_ <= 56) {
            uint64_t byte = 0;
            if (!atMarker_ && position_ < bytes_.size()) {
                byte = bytes_[position_];
                if (byte == 0xFF) {
                    if (position_ + 1 < bytes_.size() && bytes_[position_ + 1] == 0) {
                        position_ += 2;
                    } else {
                        atMarker_ = true;
                        byte = 0;
                        ++padding_;
                    }
                } else {
                    ++position_;
                }
            } else {
                ++padding_;
            }
            buffer_ |= byte << (56 - count_);
            count_ += 8;
        }
    }
    // Callers make sure enough bits are buffered: 32 cover one code and its value bits.
    void ensure32() {
        if (count_ < 32) refill();
    }
    uint32_t peek(int n) const { return uint32_t(buffer_ >> (64 - n)); }
    void consume(int n) {
        buffer_ <<= n;
        count_ -= n;
    }
    // n in 1..16 bits as an unsigned number.
    int bits(int n) {
        const int value = int(peek(n));
        consume(n);
        return value;
    }
    int bit() { return bits(1); }
    // n value bits (1..16) as the signed number they stand for.
    int receiveExtend(int n) {
        const int value = bits(n);
        return value < (1 << (n - 1)) ? value - (1 << n) + 1 : value;
    }
    // The next symbol; -1 for a code the table does not hold.
    int decode(const JpegHuffmanTable& table) {
        const uint16_t fast = table.fast[peek(JpegHuffmanTable::kFastBits)];
        if (fast) {
            consume(fast >> 8);
            return fast & 255;
        }
        const uint32_t look = peek(16);
        for (int length = JpegHuffmanTable::kFastBits + 1; length <= 16; ++length) {
            if (look < table.limit[size_t(length)]) {
                const int index = int(look >> (16 - length)) + table.offset[size_t(length)];
                if (index < 0 || index >= table.count) return -1;
                consume(length);
                return table.symbols[size_t(index)];
            }
        }
        return -1;
    }

    // More zero bits were consumed than real ones were left.
    bool overrun() const { return int64_t(padding_) * 8 > count_; }
    // Skips to the restart marker RSTn that must come next; false when another marker or the
    // end comes instead.
    bool restart(int n);
    // Where the marker after the scan starts (the end of the bytes when none follows).
    size_t markerPosition() const;

private:
    std::span<const uint8_t> bytes_;
    size_t position_;
    uint64_t buffer_ = 0;  // left-aligned
    int count_ = 0;        // bits in buffer_
    int padding_ = 0;      // zero bytes added after a marker or the end
    bool atMarker_ = false;
};
