// JPEG fixtures for the thumbnail decoder's tests: pictures encoded by libjpeg (progressive,
// grey, restart intervals, any sampling factors, and kinds the decoder refuses) and by ffmpeg, and
// the reference the decoder is held to: the general decoder's full picture, box-averaged.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/ImageTexture.h"
#include "render/JpegThumbnailDecoder.h"

namespace jpegfixtures {

enum class Colour { ycbcr, grey, rgb, cmyk };

struct Encoding {
    Colour colour = Colour::ycbcr;
    std::array<std::pair<int, int>, 3> factors{{{2, 2}, {1, 1}, {1, 1}}};  // h, v per component
    bool progressive = false;
    bool scanPerComponent = false;  // sequential, one scan per component instead of one for all
    int restartInterval = 0;        // MCUs
    bool arithmetic = false;
    int quality = 90;
};

// A smooth but busy test picture (gradients, waves and a few hard edges), RGB8.
std::vector<uint8_t> testPattern(int width, int height);

// Encodes the RGB8 picture with libjpeg.
std::string encode(const std::vector<uint8_t>& rgb, int width, int height, const Encoding& encoding);

// A 1-frame ffmpeg testsrc2 picture in the given pixel format.
std::string ffmpegJpeg(int width, int height, const std::string& pixelFormat);

inline std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Difference {
    double mean = 0.0;  // per RGB channel value (0..255), over boxes inside the picture
    int max = 0;        // over every box
};

// Our reduced picture against the general decoder's full picture averaged over the same
// denominator × denominator boxes (clipped at the edges).
Difference compareWithReference(const JpegPicture& ours, const DecodedImage& full, int denominator);

// True when the marker FF `code` occurs in the bytes.
bool hasMarker(const std::string& bytes, uint8_t code);

}  // namespace jpegfixtures
