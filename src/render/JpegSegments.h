// The header segments of a JPEG file (frame, quantisation and Huffman tables, scan, restart
// interval) read from their payload bytes into plain records. Pure code.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/JpegHuffman.h"

// What became of a JPEG decode: `unsupported` files are valid but outside what the scaled decoder
// handles (arithmetic coding, 12-bit, lossless, CMYK, RGB); `malformed` ones break the format.
enum class JpegOutcome { decoded, unsupported, malformed };

// Largest side the decoder accepts (as for every picture decoded from outside bytes).
inline constexpr int kJpegMaxSide = 8192;

// Zigzag position → natural (row-major) position within an 8 × 8 block.
inline constexpr std::array<uint8_t, 64> kJpegNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct JpegComponent {
    uint8_t id = 0;
    int h = 1, v = 1;    // sampling factors, 1 or 2
    int quantTable = 0;  // 0..3
    int blocksWide = 0;  // blocks kept per row: whole MCUs
    int blocksHigh = 0;  // block rows kept: whole MCUs
    int codedWide = 0;   // blocks per row a scan of this component alone codes
    int codedHigh = 0;   // block rows a scan of this component alone codes
};

struct JpegFrame {
    int width = 0, height = 0;
    bool progressive = false;
    int componentCount = 0;  // 1 (grey) or 3 (YCbCr)
    std::array<JpegComponent, 3> components;
    int hMax = 1, vMax = 1;
    int mcusWide = 0, mcusHigh = 0;
};

struct JpegScanHeader {
    int componentCount = 0;
    std::array<int, 3> component{};  // indices into JpegFrame::components
    std::array<int, 3> dcTable{}, acTable{};
    int spectralStart = 0, spectralEnd = 63;
    int approxHigh = 0, approxLow = 0;
};

// Quantisation steps in natural order.
struct JpegQuantTable {
    std::array<uint16_t, 64> steps{};
    bool defined = false;
};

struct JpegTables {
    std::array<JpegQuantTable, 4> quant;
    std::array<JpegHuffmanTable, 4> dc, ac;
};

// SOF0/1/2 payload: 8-bit precision, 1 or 3 components with factors 1 or 2, sides up to
// kJpegMaxSide. Other precisions, component counts or factors are unsupported.
JpegOutcome parseFrame(std::span<const uint8_t> payload, bool progressive, JpegFrame& frame);

// DQT payload (one or more tables, 8- or 16-bit steps).
JpegOutcome parseQuantTables(std::span<const uint8_t> payload, JpegTables& tables);

// DHT payload (one or more tables).
JpegOutcome parseHuffmanTables(std::span<const uint8_t> payload, JpegTables& tables);

// SOS payload, checked against the frame: known components, each once, and spectral and
// approximation values that fit the frame's mode; the tables the scan will use are defined.
JpegOutcome parseScanHeader(std::span<const uint8_t> payload, const JpegFrame& frame, const JpegTables& tables,
                            JpegScanHeader& scan);

// DRI payload: the restart interval in MCUs (0: none).
JpegOutcome parseRestartInterval(std::span<const uint8_t> payload, int& interval);
