// JPEG component planes to RGBA: chroma planes stretched twice across or down (each output sample
// 3:1 between its two nearest plane samples), then YCbCr turned into RGB (grey: one plane).
// Pure code.
#pragma once

#include <cstdint>
#include <span>

struct JpegPlane {
    const uint8_t* samples = nullptr;
    int width = 0, height = 0;  // samples; row stride = width
    int stretchX = 1;           // output samples per plane sample across, 1 or 2
    int stretchY = 1;           // and down
};

// One plane (grey) or three (Y, Cb, Cr) covering at least width × height output pixels; writes
// width × height RGBA pixels with full alpha.
void jpegPlanesToRgba(std::span<const JpegPlane> planes, int width, int height, uint8_t* rgba);
