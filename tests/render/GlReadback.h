// Reading render targets back in the gl tests: RGBA8 pictures and HDR floats, rows bottom-up.
#pragma once

#include <cstdint>
#include <vector>

#include "render/GlObjects.h"

// Binds the target for reading and returns width × height × 4 bytes, rows bottom-up as GL delivers
// them.
inline std::vector<uint8_t> readRgba8(const RenderTarget& target) {
    std::vector<uint8_t> pixels(size_t(target.width) * size_t(target.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Same layout as readRgba8, but four floats per pixel, which keeps HDR values above 1.
inline std::vector<float> readFloat(const RenderTarget& target) {
    std::vector<float> pixels(size_t(target.width) * size_t(target.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

// Rows top-down, for pictures written to files.
inline std::vector<uint8_t> flipRows(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> flipped(rgba.size());
    const size_t row = size_t(width) * 4;
    // Output row y takes input row height − 1 − y.
    for (int y = 0; y < height; ++y) std::copy_n(&rgba[size_t(height - 1 - y) * row], row, &flipped[size_t(y) * row]);
    return flipped;
}
