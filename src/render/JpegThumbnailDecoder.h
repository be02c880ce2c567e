// A JPEG decoder for thumbnails: baseline, extended and progressive Huffman-coded 8-bit files
// (grey or YCbCr with any sampling factors up to 2) decoded straight to 1/1, 1/2, 1/4 or 1/8 of
// their size by a reduced inverse DCT, so a large cover costs little more than its entropy
// decoding. Anything else is refused for the general decoder to handle. Pure code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/JpegSegments.h"

struct JpegPicture {
    std::vector<uint8_t> rgba;              // RGBA8, rows top to bottom
    int width = 0, height = 0;              // the decoded (reduced) size
    int sourceWidth = 0, sourceHeight = 0;  // the size the file declares
};

struct JpegDecodeResult {
    JpegOutcome outcome = JpegOutcome::malformed;
    JpegPicture picture;  // set when decoded
};

// The largest denominator of 1, 2, 4 and 8 that keeps the longer side at least `side` pixels
// (sides round up: 1200 / 8 gives 150).
int jpegScaleDenominator(int width, int height, int side);

// Decodes at 1/denominator (1, 2, 4 or 8) of the declared size, sides rounded up.
JpegDecodeResult decodeJpegScaled(std::span<const uint8_t> bytes, int denominator);

// Decodes at the smallest scale that keeps the longer side at least `side` pixels.
JpegDecodeResult decodeJpegForSide(std::span<const uint8_t> bytes, int side);
